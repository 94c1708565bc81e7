const Share: array[1..4] of Double = (0.4, 0.25, 0.15, 0.1);
function Run: string;
var level, months, remaining: Integer; base, paid, part: Double; s: string;
begin
  base := 12480.5; paid := 0; s := '';
  months := 17;
  for level := 1 to 4 do begin
    part := RoundTo(base * Share[level], -2);
    if months div 12 >= level - 1 then part := part * 1.1;
    part := RoundTo(part, -2);
    paid := paid + part;
    s := s + FormatFloat('0.00', part) + '/';
  end;
  remaining := Round(base - paid);
  Result := s + ' ' + FormatFloat('#,##0.00', paid) + ' ' + IntToStr(remaining) + ' ' + IntToStr(months mod 12);
end;
