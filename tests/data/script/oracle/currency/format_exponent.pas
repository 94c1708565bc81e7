function Run: String;
const Amounts: array[0..8] of Currency = (1.5, -2.25, 0.0001, 12345.6789, 922337203685477.5807, 0, 100, -0.0007, 1234.5);
var c, rate: Currency; i: Integer; fmt: String;
begin
  Result := '';
  for i := Low(Amounts) to High(Amounts) do begin
    c := Amounts[i];
    Result := Result + Format('%e|%g|%.3e|%.2g|%10.4e|%-12g|%.20g|%.0e|%.5g;', [c, c, c, c, c, c, c, c, c]);
  end;
  fmt := '%e %g %.4e %*.*g';
  rate := 0.19; c := 1234.5678;
  Result := Result + Format(fmt, [c * rate, c / 3, c, 12, 6, -c]);
  Result := Result + Format(' %1:g %0:e %2:s', [c, rate, 'x']);
end;
