function Run: string;
var d, r: Double; i: Integer; s: Single;
begin
  d := 2.345; i := 7; s := 1.1;
  r := Sqrt(i) * d;
  Result := FloatToStr(r) + ' ' + FloatToStr(Sqrt(d) * 3) + ' ' + FloatToStr(Sqrt(s)) + ' ' + FloatToStr(Ln(d) * d) + ' '
    + FloatToStr(Sin(d) * d) + ' ' + FloatToStr(Cos(i) * d) + ' ' + FloatToStr(ArcTan(d) * 4) + ' ' + FloatToStr(Power(1.05, 10) * 1000) + ' '
    + FloatToStr(Power(d, -3)) + ' ' + FloatToStr(Power(2, 0.5)) + ' ' + FloatToStr(Exp(1) * d) + ' ' + FloatToStr(Sqrt(2) * Sqrt(2) - 2) + ' '
    + FormatFloat('0.00', 1000 * Power(1 + 0.035, 7));
end;
