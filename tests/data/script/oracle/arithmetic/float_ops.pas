function Run: string;
var x, y: Double; i: Integer;
begin
  x := 0;
  for i := 1 to 10 do x := x + 0.1;
  y := 7 / 2 + 1.5 * 3 - 10 / 4;
  Result := FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(Int(-2.5)) + ' ' + FloatToStr(Frac(2.75))
    + ' ' + FloatToStr(Sqrt(2)) + ' ' + FloatToStr(Abs(-1.25)) + ' ' + FloatToStr(Sqr(1.5));
end;
