function Run: string;
var i, n: Integer; big: Int64;
begin
  i := -270; n := 7; big := 16777217;
  // 3.5, 1.5 and 2.0 are held exactly by a Single: with Integers they compute in single precision
  Result := FloatToStr(-270 / 3.5) + ' ' + FloatToStr(i / 3.5) + ' ' + FloatToStr(n / 3.0) + ' '
    + FloatToStr(big + 0.5) + ' ' + FloatToStr(n * 1.5) + ' ' + FormatFloat('0.000000000', 1 / 3.0);
end;
