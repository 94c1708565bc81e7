function Outer(n: Integer): string;
var acc: Integer;
  procedure Step(k: Integer);
    function Sq(v: Integer): Integer; begin Result := v * v; end;
  begin acc := acc + Sq(k) - n; end;
var i: Integer;
begin
  acc := 0;
  for i := 1 to n do Step(i);
  Result := IntToStr(acc);
end;
function Run: string;
begin
  Result := Outer(4) + ' ' + Outer(0);
end;
