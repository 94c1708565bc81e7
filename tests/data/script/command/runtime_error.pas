var
  a, b: Integer;
begin
  a := 1;
  b := a - 1;
  a := a div b;
end.
