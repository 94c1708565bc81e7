const Limit: Integer = 5; Rate: Double = 0.25; Title: string = 'x';
function Run: string;
begin
  Result := IntToStr(Limit * 2) + ' ' + FloatToStr(Rate * 4) + Title;
end;
