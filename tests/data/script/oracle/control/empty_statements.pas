function Run: string;
var i, n: Integer;
begin
  n := 0;;
  if n = 0 then else n := 5;
  if n = 0 then ;
  for i := 1 to 3 do ;
  begin end;
  case n of 0: ; 1: n := 9; end;
  while n > 0 do ;
  Result := IntToStr(n) + IntToStr(i);;
end;
