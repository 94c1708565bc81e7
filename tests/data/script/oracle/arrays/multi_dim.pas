function Run: string;
var m: array[1..2, 1..3] of Integer; n: array[0..2] of array[0..1] of Integer; i, j, s: Integer;
begin
  for i := 1 to 2 do for j := 1 to 3 do m[i, j] := i * 10 + j;
  for i := 0 to 2 do for j := 0 to 1 do n[i][j] := i - j;
  s := 0;
  for i := 0 to 2 do s := s + n[i, 1] * m[2][i + 1];
  Result := IntToStr(m[2, 3]) + ' ' + IntToStr(m[1][2]) + ' ' + IntToStr(s) + ' ' + IntToStr(High(m)) + ' ' + IntToStr(Length(n));
end;
