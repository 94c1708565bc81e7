function Run: string;
const
  VatRate = 0.19;
  Amounts: array[1..4] of Double = (1234.56, 99.99, 0.05, 18000);
var
  k: Integer;
  total, commission: Double;
begin
  total := 0;
  Result := '';
  for k := 1 to 4 do begin
    commission := Amounts[k] * 0.035 + Amounts[k] * VatRate * 0.1;
    total := total + commission;
    Result := Result + FormatFloat('0.00', commission) + ' ';
  end;
  Result := Result + FloatToStr(total) + ' ' + FormatFloat('#,##0.00', total * 1.19);
end;
