function Run: string;
var
  i, j: Integer;
  d: Double;
  s: string;
  h: Int64;
begin
  // Doubles a hair below a tie print as their 17 significant digits round: 0.495 is 0.50
  h := 0;
  for i := -3000 to 3000 do begin
    d := i / 1000;
    s := FormatFloat('0.00', d) + FormatFloat('0.0', d * 10) + FormatFloat('#,##0.00', d * 1000.5);
    for j := 1 to Length(s) do
      h := (h * 31 + Ord(s[j])) mod 1000000007;
  end;
  d := 66 / 100 * 0.75;
  Result := IntToStr(h) + ' ' + FormatFloat('0.00', d) + ' ' + FormatFloat('0.00', 1.005 + d - d) + ' '
    + FormatFloat('0.000', 2.0005 + d - d) + ' ' + FloatToStr(d);
end;
