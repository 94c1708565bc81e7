function Run: string;
var
  small, tiny, zero: Double;
  i: Integer;
begin
  // amounts that are not 0 but round to 0 keep their sign and every decimal place
  small := -0.001;
  tiny := 0.0001;
  zero := 0;
  i := -1;
  Result := FormatFloat('0.##', small) + '|' + FormatFloat('0.##', -small) + '|' + FormatFloat('0', small) + '|'
    + FormatFloat('#,##0.00', small) + '|' + FormatFloat('0.00;(0.00)', small) + '|'
    + FormatFloat('0.00;(0.00);zero', small) + '|' + FormatFloat('0.##;;zero', zero) + '|' + FormatFloat('#.#', tiny) + '|'
    + FormatFloat('#', tiny) + '|' + FormatFloat('0.##', 1.0001) + '|' + FormatFloat('0.##', zero) + '|'
    + FormatFloat('0.##', i / 100 * 0.35) + '|' + FormatFloat('0.0E+00', tiny) + '|' + FormatFloat('##0.###', i / 100000);
end;
