const
  Limits: array[1..3] of Currency = (1000, 5000, 20000);
  Rates: array[1..4] of Double = (0.015, 0.0225, 0.03, 0.0375);
function Tier(Amount: Currency): Integer;
var i: Integer;
begin
  Result := 4;
  for i := 1 to 3 do
    if Amount <= Limits[i] then begin Result := i; Exit; end;
end;
function Commission(Amount: Currency): Currency;
var rate: Double;
begin
  rate := Rates[Tier(Amount)];
  Result := Amount * rate;
end;
function Run: String;
var sales: array[1..6] of Currency; total, fee, bonus: Currency; i: Integer; share: Double;
begin
  sales[1] := 999.99; sales[2] := 1000.005; sales[3] := 4999.995; sales[4] := 12345.67;
  sales[5] := 20000.01; sales[6] := 333.333;
  total := 0;
  Result := '';
  for i := 1 to 6 do begin
    fee := Commission(sales[i]);
    total := total + fee;
    Result := Result + CurrToStr(fee) + ';';
  end;
  bonus := total * 0.1;
  share := RoundTo(total / 3, -2);
  Result := Result + ' ' + CurrToStr(total) + ' ' + CurrToStr(bonus) + ' ' + FloatToStr(share)
    + ' ' + FloatToStr(RoundTo(total, -2)) + ' ' + FormatFloat('#,##0.00', total) + ' ' + Format('%.2m', [total])
    + ' ' + FloatToStr(SimpleRoundTo(bonus, -1)) + ' ' + FloatToStr(RoundTo(sales[3], -2));
end;
