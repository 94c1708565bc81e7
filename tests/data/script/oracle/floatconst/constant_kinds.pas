function Run: string;
const
  Tenth = 0.1;
  Third = 1 / 3;
  Mixed = 1.5 / 3.5 * 2.5;
  Scaled = Tenth * 3;
  Rate: Double = 0.1;
var d: Double; i: Integer;
begin
  d := 0.1; i := 16777217;
  Result := BoolToStr(d = 0.1, True) + ' ' + BoolToStr(d = Tenth, True) + ' ' + BoolToStr(d = Rate, True) + ' '
    + BoolToStr(d < 0.1, True) + ' ' + BoolToStr(i = 16777216.0, True) + ' ';
  Result := Result + FloatToStr(Third) + ' ' + FloatToStr(Mixed) + ' ' + FloatToStr(Scaled * 1E16) + ' '
    + FloatToStr(Rate * 3 * 1E16);
end;
