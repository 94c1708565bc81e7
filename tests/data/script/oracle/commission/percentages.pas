function Percent(part, whole: Double): Double;
begin
  if whole = 0 then Result := 0 else Result := RoundTo(part * 100 / whole, -2);
end;
function Run: string;
var amounts: array[0..4] of Double; i: Integer; sum: Double; s: string;
begin
  amounts[0] := 1234.56; amounts[1] := 99.99; amounts[2] := 0.01; amounts[3] := 5000; amounts[4] := 333.33;
  sum := 0;
  for i := 0 to 4 do sum := sum + amounts[i];
  s := '';
  for i := 0 to 4 do s := s + FloatToStr(Percent(amounts[i], sum)) + '% ';
  Result := s + Format('%.2f', [sum]) + ' ' + FloatToStrF(sum, ffNumber, 15, 2) + ' ' + FloatToStrF(sum, ffCurrency, 15, 2);
end;
