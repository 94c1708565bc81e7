function Run: string;
var i, j: Integer;
begin
  for i := 1 to 10 do if i * i > 20 then Break;
  j := i;
  for i := 10 downto 1 do if i < 4 then Break;
  Result := IntToStr(j) + ' ' + IntToStr(i);
end;
