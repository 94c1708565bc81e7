function Run: string;
var i, n, c: Integer;
begin
  n := 5; c := 0;
  for i := 1 to n do begin n := n + 1; Inc(c); end;
  Result := IntToStr(c) + ' ' + IntToStr(n);
  n := 3; c := 0;
  for i := n downto 1 do begin n := 0; Inc(c); end;
  Result := Result + ' ' + IntToStr(c);
end;
