// and/or chains as operands of xor, = and not, with constants on either side (found by random programs)
function Run: string;
var b, e: Boolean; x: Double; a3, a4: Integer;
begin
  b := True; e := False; x := -2; a3 := 0; a4 := 8;
  Result := BoolToStr((e or Odd(7)) xor False, True) + ' ' + BoolToStr(True xor (b or b), True) + ' '
    + BoolToStr((14 or a4 <> Ord(b)) <> (b or Odd(a3)), True) + ' '
    + BoolToStr(not ((x > -4.375) or (True or False)), True) + ' '
    + BoolToStr((Odd(7) or Odd(28)) xor (Odd(a3) and not e), True) + ' '
    + BoolToStr(((a3 > a3 = e) and (False and True)) xor Odd(Ord(True)), True);
end;
