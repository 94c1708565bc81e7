function Run: string;
begin
  Result := IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Round(-2.5)) + ' '
    + IntToStr(Trunc(-2.7)) + ' ' + IntToStr(Trunc(2.7)) + ' ' + FloatToStr(RoundTo(1.005, -2)) + ' '
    + FloatToStr(RoundTo(2.3449, -2)) + ' ' + FloatToStr(RoundTo(-1.2351, -2)) + ' ' + FloatToStr(RoundTo(12.5, 0)) + ' ' + FloatToStr(RoundTo(1234.5, 2)) + ' ' + FloatToStr(SimpleRoundTo(2.345, -2))
    + ' ' + IntToStr(Ceil(1.2)) + ' ' + IntToStr(Floor(-1.2));
end;
