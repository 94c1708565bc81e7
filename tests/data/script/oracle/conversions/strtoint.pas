function Run: string;
begin
  Result := IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToInt(' 42')) + ' ' + IntToStr(StrToIntDef('12x', -1)) + ' '
    + IntToStr(StrToIntDef('', 5)) + ' ' + IntToStr(StrToIntDef('-0', 9)) + ' ' + IntToStr(StrToIntDef('+7', 0)) + ' '
    + IntToStr(StrToIntDef('42 ', -2)) + ' ' + IntToStr(StrToIntDef('$ff', 0)) + ' ' + IntToStr(StrToIntDef('0x10', -3))
    + ' ' + IntToStr(StrToInt64Def('9999999999', 0))
    + ' ' + IntToStr(StrToIntDef('x1F', 0)) + ' ' + IntToStr(StrToIntDef('&17', 0)) + ' ' + IntToStr(StrToIntDef('%101', 0))
    + ' ' + IntToStr(StrToIntDef('$FFFFFFFF', 0)) + ' ' + IntToStr(StrToIntDef('-$10', 0)) + ' ' + IntToStr(StrToIntDef('1 2', -5)) + ' ' + IntToStr(StrToInt64Def('9223372036854775808', -7)) + ' ' + IntToStr(StrToIntDef('- 5', -8)) + ' ' + IntToStr(StrToIntDef('0x', -9))
    + ' ' + IntToStr(StrToIntDef('-2147483648', 0)) + ' ' + IntToStr(StrToIntDef(#9'8', 0));
end;
