function Run: string;
var s: set of 1..12; i: Integer; r: string;
begin
  s := [1, 3..5, 12];
  Include(s, 7); Exclude(s, 4);
  r := '';
  for i := 1 to 12 do if i in s then r := r + IntToStr(i) + ',';
  Result := r + BoolToStr(2 in s, True);
end;
