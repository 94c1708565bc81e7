procedure Twice(var x: Integer); begin x := x * 2; end;
procedure AddTo(var s: string; const t: string); begin s := s + t; end;
function Bump(var n: Integer): Integer; begin Inc(n); Result := n * 10; end;
function Run: string;
var a, b: Integer; s: string;
begin
  a := 3; Twice(a); Twice(a);
  s := 'x'; AddTo(s, 'y'); AddTo(s, s);
  b := 1; b := Bump(b) + b;
  Result := IntToStr(a) + s + IntToStr(b);
end;
