function Run: string;
var start, d: TDateTime; y, m, dd: Word; n: Integer; s: string;
begin
  start := EncodeDate(2023, 11, 30); s := '';
  for n := 1 to 4 do begin
    d := IncMonth(start, n);
    DecodeDate(d, y, m, dd);
    s := s + IntToStr(dd) + '.' + IntToStr(m) + ' ';
  end;
  Result := s + IntToStr(MonthsBetween(EncodeDate(2024, 6, 15), start)) + ' ' + DateToStr(EncodeDate(2024, 3, 1));
end;
