function Run: string;
var i, j, s: Integer;
begin
  s := 0;
  for i := 1 to 10 do begin
    if i mod 3 = 0 then Continue;
    j := 0;
    repeat
      Inc(j);
      if j = 2 then Continue;
      s := s + i * j;
    until j >= i;
    while s > 1000 do s := s - 997;
  end;
  Result := IntToStr(s);
end;
