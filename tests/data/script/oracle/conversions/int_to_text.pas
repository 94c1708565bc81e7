function Run: string;
var w: Int64;
begin
  w := -1;
  Result := IntToHex(255, 4) + ' ' + IntToHex(w, 8) + ' ' + Format('%5d|%-5d|%x|%.3d', [42, 42, 255, 7]) + ' ' + Format('%s=%d', ['a', -3])
    + ' ' + BoolToStr(True) + ' ' + BoolToStr(False, True);
end;
