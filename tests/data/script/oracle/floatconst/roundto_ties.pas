function Run: string;
var
  k, digits: Integer;
  d: Double;
  a, b, c: Int64;
begin
  // money-like values on and next to ties, rounded to cents and to tens
  a := 0; b := 0; c := 0;
  for k := -3000 to 3000 do begin
    d := k / 1000 + 0.0005;
    for digits := -3 to 1 do begin
      a := a * 7 mod 1000000007 + Round(RoundTo(d, digits) * 1000);
      b := b * 7 mod 1000000007 + Round(SimpleRoundTo(d, digits) * 1000);
    end;
    c := c * 3 mod 1000000007 + Round(RoundTo(k * 0.005, -2) * 100) + Round(SimpleRoundTo(k * 0.0125) * 100);
  end;
  Result := IntToStr(a) + ' ' + IntToStr(b) + ' ' + IntToStr(c) + ' ' + FloatToStr(RoundTo(2.345, -2)) + ' '
    + FloatToStr(RoundTo(2.335, -2)) + ' ' + FloatToStr(SimpleRoundTo(2.345, -2)) + ' '
    + FloatToStr(RoundTo(1234567, 3)) + ' ' + FormatFloat('0.00', RoundTo(1.005, -2)) + ' '
    + FormatFloat('0.00', SimpleRoundTo(1.005)) + ' ' + FloatToStr(RoundTo(12345 / 7, -3));
end;
