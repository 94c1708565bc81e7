const Amounts: array[1..6] of Integer = (1250, 4999, 5000, 12345, 20001, 87);
function Commission(cents: Integer): Double;
var tier: Integer;
begin
  tier := cents div 5000;
  case tier of
    0: Result := cents * 0.02;
    1, 2: Result := cents * 0.035;
  else
    Result := cents * 0.05 + (cents mod 5000) * 0.001;
  end;
  Result := RoundTo(Result / 100, -2);
end;
function Run: string;
var i: Integer; total: Double;
begin
  Result := ''; total := 0;
  for i := Low(Amounts) to High(Amounts) do begin
    total := total + Commission(Amounts[i]);
    Result := Result + FormatFloat('0.00', Commission(Amounts[i])) + ';';
  end;
  Result := Result + ' ' + FormatFloat('#,##0.00', total) + ' ' + FloatToStr(total);
end;
