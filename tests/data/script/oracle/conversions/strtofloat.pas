function Run: string;
begin
  Result := FloatToStr(StrToFloatDef('1x', -1)) + ' ' + FloatToStr(StrToFloatDef(FloatToStr(2.5), 0)) + ' '
    + FloatToStr(StrToFloatDef('', 3)) + ' ' + FloatToStr(StrToFloatDef('1e3', 0));
end;
