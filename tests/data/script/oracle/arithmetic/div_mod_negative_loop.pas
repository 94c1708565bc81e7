function Run: string;
var i, s, t: Integer;
begin
  s := 0; t := 0;
  for i := -10 to 10 do begin
    s := s + (i * 7 - 3) div 4;
    t := t * 3 + (i * 5 + 1) mod 3;
    t := t mod 1000;
  end;
  Result := IntToStr(s) + ' ' + IntToStr(t) + ' ' + IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 mod -2) + ' ' + IntToStr(-7 div -2);
end;
