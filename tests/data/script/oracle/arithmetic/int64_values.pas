function Run: string;
var a, b: Int64;
begin
  a := 3000000000; b := a * 3 + 7;
  Result := IntToStr(b) + ' ' + IntToStr(b div 1000) + ' ' + IntToStr(b mod 1000) + ' ' + IntToStr(-b div 7);
end;
