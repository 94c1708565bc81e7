function Scale(x: Integer; f: Integer = 10; add: Integer = 1): Integer; begin Result := x * f + add; end;
procedure Swap(var a, b: string); var t: string; begin t := a; a := b; b := t; end;
function Run: string;
var p, q: string;
begin
  p := 'p'; q := 'q'; Swap(p, q);
  Result := IntToStr(Scale(2)) + ' ' + IntToStr(Scale(2, 3)) + ' ' + IntToStr(Scale(2, 3, 4)) + ' ' + p + q;
end;
