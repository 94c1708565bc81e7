function Run: string;
var d, e: Double; i: Integer;
begin
  // 0.1, 3.1 and 1.1 need extended precision: a Double with them computes in it and is rounded once
  d := 1.23456789; i := -270;
  e := d * 0.1;
  Result := FloatToStr(e * 1E16) + ' ' + FloatToStr(d * 3.1 * 1E15) + ' ' + FloatToStr(i * 1.1) + ' ';
  e := d * 3.1 - d * 0.1 * 31;
  Result := Result + FloatToStr(e) + ' ' + FloatToStr(-(d * 0.1) * 1E16);
end;
