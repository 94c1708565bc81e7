type TColor = (Red, Green, Blue, Yellow);
  TColors = set of TColor;
const Warm: TColors = [Red, Yellow];
function Run: string;
var c: TColor; s: TColors; r: string;
begin
  s := [Green] + Warm;
  s := s - [Red];
  r := '';
  for c := Low(TColor) to High(TColor) do if c in s then r := r + IntToStr(Ord(c));
  if s = [Green, Yellow] then r := r + ' eq';
  if [Green] <= s then r := r + ' sub';
  if s * Warm = [Yellow] then r := r + ' int';
  Result := r + ' ' + IntToStr(Ord(Succ(Red))) + IntToStr(Ord(Pred(Blue))) + IntToStr(Ord(High(TColor)));
end;
