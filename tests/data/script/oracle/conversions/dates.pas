function Run: string;
var d: TDateTime;
begin
  d := EncodeDate(2024, 2, 29);
  Result := FormatDateTime('yyyy-mm-dd', d) + ' ' + FormatDateTime('dd.mm.yyyy', IncMonth(d, 12)) + ' ' + IntToStr(DayOfWeek(d))
    + ' ' + FormatDateTime('yyyy-mm-dd', EndOfTheMonth(EncodeDate(2023, 2, 10))) + ' ' + IntToStr(Trunc(EncodeDate(2025, 1, 1) - d))
    + ' ' + DateToStr(d) + ' ' + FloatToStr(EncodeTime(12, 0, 0, 0)) + ' ' + IntToStr(YearOf(d)) + ' ' + IntToStr(MonthOf(d));
end;
