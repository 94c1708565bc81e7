var
  n: Integer;
begin
  while True do
    n := n + 1;
end.
