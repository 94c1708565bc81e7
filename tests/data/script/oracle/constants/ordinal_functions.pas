type TLevel = (lvLow, lvMid, lvHigh);
function Run: string;
var b: Boolean; c: Char; l: TLevel; i: Integer;
begin
  b := False; c := 'm'; l := lvMid; i := 5;
  Result := BoolToStr(Succ(b), True) + ' ' + IntToStr(Ord(b)) + ' ' + IntToStr(Ord(True)) + ' ' + Succ(c) + Pred(c) + ' ' + IntToStr(Ord(Succ(l)))
    + ' ' + IntToStr(Succ(i)) + IntToStr(Pred(i)) + ' ' + IntToStr(Ord(High(TLevel))) + ' ' + IntToStr(High(Byte)) + ' ' + IntToStr(Low(Integer))
    + ' ' + BoolToStr(High(Boolean), True) + ' ' + IntToStr(Ord(High(Char)));
end;
