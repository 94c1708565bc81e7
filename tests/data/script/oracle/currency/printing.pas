function Run: String;
var c: Currency;
begin
  c := 1234567.891;
  Result := FormatFloat('#,##0.00', c) + ' ' + Format('%.2f|%n|%m', [c, c, c]);
  c := 1.005; Result := Result + ' ' + Format('%.2f', [c]) + ' ' + FormatFloat('0.00', c);
  c := 1.015; Result := Result + ' ' + Format('%.2f', [c]) + ' ' + FormatFloat('0.00', c) + ' ' + FloatToStr(c);
  c := -1.005; Result := Result + ' ' + FormatFloat('0.00', c) + ' ' + Format('%.2f', [c]);
  c := 99.995; Result := Result + ' ' + FormatFloat('0.00', c) + ' ' + Format('%.2f|%.0n', [c, c]);
  c := 0.125; Result := Result + ' ' + FormatFloat('0.00', c);
  c := 12345678901.2345; Result := Result + ' ' + FloatToStr(c) + ' ' + FormatFloat('0.0000', c);
  c := 1.2345; Result := Result + ' ' + Format('%.2f|%m|%.4n', [c, c, c]);
  c := -1.2345; Result := Result + ' ' + Format('%.2f|%m|%.4n', [c, c, c]);
  c := 30.015; Result := Result + ' ' + FormatFloat('0.00', c / 7) + ' ' + CurrToStr(c);
end;
