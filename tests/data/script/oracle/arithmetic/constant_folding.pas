// constant expressions are folded in extended precision and rounded to a double where used
function Run: string;
var x: Double;
begin
  x := 0.1 - 4.1;
  Result := FloatToStr(Abs(Int(0.1 - 4.1))) + ' ' + FloatToStr(Abs(Int(x))) + ' ' + FloatToStr(0.1 + 0.2 - 0.3)
    + ' ' + IntToStr(Trunc(1.1 * 3 * 10)) + ' ' + FloatToStr(1 / 3 * 3 - 1);
end;
