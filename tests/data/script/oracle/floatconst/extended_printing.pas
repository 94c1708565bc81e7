function Run: string;
var
  i, j: Integer;
  d, rate: Double;
  s: string;
  h: Int64;
begin
  // cents and tenths of a cent of extended-precision products, one in a hundred of them on a tie
  h := 0;
  for i := 1 to 4000 do begin
    d := i / 100;
    s := FormatFloat('0.00', d * 1.19) + FormatFloat('0.000', d * 0.035) + FormatFloat('#,##0.00', d * 1.075)
      + FormatFloat('0.00;(0.00)', -d * 0.19) + FloatToStr(d * 0.07) + FormatFloat('0.0E+00', d * 0.1)
      + FloatToStr(d / 3 * 0.1);
    for j := 1 to Length(s) do
      h := (h * 31 + Ord(s[j])) mod 1000000007;
  end;
  d := 0.5;
  rate := 0.45;
  Result := IntToStr(h) + ' ' + FormatFloat('0.00', d * 1.19) + ' ' + FormatFloat('0.00', rate * 0.1) + ' '
    + FormatFloat('0.000', 0.25 * d * 2 * 1.19) + ' ' + FormatFloat('0.00', 0.5 * 1.19) + ' '
    + FormatFloat('', d * 0.1) + ' ' + FloatToStr(Int(d * 1000.7)) + ' ' + FloatToStr(1 / 3 * 0.1) + ' '
    + FormatFloat('0.00', RoundTo(d * 2.345, -3)) + ' ' + FormatFloat('#,##0.00', 1234567.5 * rate * 0.1);
end;
