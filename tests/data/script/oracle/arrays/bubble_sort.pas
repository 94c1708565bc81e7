procedure Sort(var a: array of Integer);
var i, j, t: Integer;
begin
  for i := High(a) downto 1 do
    for j := 0 to i - 1 do
      if a[j] > a[j + 1] then begin t := a[j]; a[j] := a[j + 1]; a[j + 1] := t; end;
end;
function Run: string;
var a: array of Integer; i: Integer; s: string;
begin
  SetLength(a, 8);
  for i := 0 to 7 do a[i] := (i * 37 + 11) mod 17 - 8;
  Sort(a);
  s := '';
  for i := 0 to 7 do s := s + IntToStr(a[i]) + ' ';
  Result := Trim(s);
end;
