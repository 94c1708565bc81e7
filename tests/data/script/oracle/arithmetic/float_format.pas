function Run: string;
begin
  Result := FormatFloat('0.00', 1234.565) + '|' + FormatFloat('#,##0.00', -1234567.891) + '|' + FormatFloat('0.###', 2.5)
    + '|' + FormatFloat('000', 7) + '|' + FloatToStr(1E20) + '|' + FloatToStr(1.5E-7) + '|' + FloatToStr(123456789012345678)
    + '|' + FloatToStrF(1234.5678, ffFixed, 15, 2) + '|' + FloatToStrF(1234.5678, ffNumber, 15, 1)
    + '|' + Format('%.2f %d %s %5.1f', [3.14159, 42, 'x', 2.25]);
end;
