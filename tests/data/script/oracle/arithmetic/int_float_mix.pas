function Run: string;
var i: Integer; d: Double;
begin
  i := 7; d := i / 2;
  d := d + i div 2;
  Result := FloatToStr(d) + ' ' + FloatToStr(i * 0.5) + ' ' + FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Max(1.5, 2)) + ' ' + IntToStr(Max(3, -4)) + ' ' + IntToStr(Min(3, -4));
end;
