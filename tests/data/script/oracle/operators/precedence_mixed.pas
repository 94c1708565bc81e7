function Run: string;
var a, b, c: Integer;
begin
  a := 7; b := -3; c := 2;
  Result := IntToStr(a + b * c - a div c mod 3) + ' ' + IntToStr(-a * -b) + ' ' + IntToStr(a shl 2 + b) + ' '
    + IntToStr((a and 6) or (c xor 3)) + ' ' + IntToStr(not a) + ' ' + IntToStr(-a shr 0 + 1);
end;
