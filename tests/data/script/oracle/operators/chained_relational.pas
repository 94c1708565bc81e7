function Run: string;
var t, b1, b2: Boolean; x: Integer;
begin
  t := True; x := 3;
  b1 := 1 < 2 = t;
  b2 := (x > 1) = True;
  Result := BoolToStr(b1, True) + ' ' + BoolToStr(b2, True) + ' ' + BoolToStr(2 > 1 = False, True) + ' ' + BoolToStr(False < True, True);
end;
