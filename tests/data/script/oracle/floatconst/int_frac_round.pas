function Run: string;
var d: Double; i: Integer;
begin
  d := 2.345; i := 3;
  Result := FloatToStr(Int(d) / 3) + ' ' + FloatToStr(Frac(d) * 3) + ' ' + IntToStr(Round(d * 1.1 * 100)) + ' '
    + IntToStr(Trunc(d * 0.1 * 1000)) + ' ' + FloatToStr(Int(2.5)) + ' ' + FloatToStr(i * 0.1) + ' '
    + IntToStr(Round(0.285 * 1000)) + ' ' + IntToStr(Round(i * 0.5));
end;
