var
  Total: Integer;
begin
  Total := 'ten';
end.
