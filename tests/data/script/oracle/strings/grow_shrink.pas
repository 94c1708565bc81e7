function Run: string;
var s: string; i: Integer;
begin
  s := '';
  for i := 1 to 30 do begin
    s := s + Chr(Ord('a') + i mod 26);
    if i mod 4 = 0 then Delete(s, 1, 2);
    if i mod 7 = 0 then s := Copy(s, 2, Length(s));
  end;
  Insert('XY', s, 3);
  Result := s + ' ' + IntToStr(Length(s));
end;
