const Vowels = ['a', 'e', 'i', 'o', 'u'];
function Run: string;
var s: string; i, n: Integer;
begin
  s := 'programming in pascal'; n := 0;
  for i := 1 to Length(s) do if s[i] in Vowels then Inc(n);
  Result := IntToStr(n) + BoolToStr('q' in ['a'..'p', 'r'], True);
end;
