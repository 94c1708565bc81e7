type TDay = (Mon, Tue, Wed, Thu, Fri);
function Run: string;
var d: TDay; c: Char; s: string;
begin
  s := '';
  for d := Tue to Thu do s := s + IntToStr(Ord(d));
  for d := High(TDay) downto Low(TDay) do s := s + IntToStr(Ord(d));
  for c := 'x' to 'z' do s := s + c;
  Result := s;
end;
