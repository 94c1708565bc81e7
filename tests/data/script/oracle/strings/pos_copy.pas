function Run: string;
var s: string;
begin
  s := 'hello world';
  Result := IntToStr(Pos('', s)) + ' ' + IntToStr(Pos('o', s)) + ' ' + IntToStr(Pos('z', s)) + ' ' + Copy(s, 7, 100) + ' ' + Copy(s, 0, 3)
    + ' ' + Copy(s, 20, 2) + '.' + Copy(s, 3, -1) + '. ' + IntToStr(Length(s));
end;
