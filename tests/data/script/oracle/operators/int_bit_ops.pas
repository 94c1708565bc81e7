function Run: string;
var i, x: Integer; s: string;
begin
  s := ''; x := 1;
  for i := 1 to 6 do begin
    x := (x shl 3) xor (x shr 1) + i;
    x := x and $FFFFF;
    s := s + IntToStr(x) + ',';
  end;
  Result := s + IntToStr(-17 and 255) + ',' + IntToStr(-1 shr 60) + ',' + IntToStr(not 0);
end;
