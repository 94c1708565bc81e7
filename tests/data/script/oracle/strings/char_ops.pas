function Run: string;
var c: Char; s: string; i: Integer;
begin
  s := '';
  for c := 'a' to 'e' do s := s + UpCase(c);
  c := 'x';
  s := s + Succ(c) + Pred(c) + Chr(Ord(c) + 1);
  for i := 1 to Length(s) do if s[i] in ['A'..'C', 'y'] then s[i] := '*';
  Result := s + ' ' + IntToStr(Ord('A')) + ' ' + BoolToStr('a' < 'b', True) + ' ' + BoolToStr('abc' < 'abd', True) + BoolToStr('Z' < 'a', True);
end;
