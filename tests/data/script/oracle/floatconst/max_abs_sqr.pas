function Run: string;
var e: Double; i: Integer;
begin
  e := 0.1; i := 12345;
  Result := FloatToStr(Max(0.0, e)) + ' ' + FloatToStr(Max(0.0, e * 0.1)) + ' ' + FloatToStr(Max(i * 1.5, e)) + ' '
    + FloatToStr(Min(1.5, 2)) + ' ' + IntToStr(Max(3, -4)) + ' ' + FloatToStr(Abs(-e * 0.1) * 3) + ' '
    + FloatToStr(Sqr(e * 0.1) * 1E18) + ' ' + FloatToStr(Sqr(0.1) * 1E18) + ' ' + FloatToStr(Pi * e) + ' '
    + IntToStr(Sqr(i)) + ' ' + FloatToStr(Abs(i * -1.5)) + ' ' + FloatToStr(Sqr(i * 1.5)) + ' ' + FloatToStr(Min(i, 2.5));
end;
