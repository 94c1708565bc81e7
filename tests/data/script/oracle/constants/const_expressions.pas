const A = 10; B = A * 3 + 2; C = B div 4 - A mod 3; D = -A; F = 1.5 * A; S = 'ab' + 'cd'; T = (A > 5) and (B < 100);
  Big = High(Integer); Ch = Chr(65);
function Run: string;
begin
  Result := IntToStr(B) + ' ' + IntToStr(C) + ' ' + IntToStr(D) + ' ' + FloatToStr(F) + ' ' + S + ' ' + BoolToStr(T, True) + ' ' + IntToStr(Big) + Ch;
end;
