function Run: string;
var a, b, c: Boolean; s: string; i: Integer;
begin
  s := '';
  for i := 0 to 7 do begin
    a := i and 1 <> 0; b := i and 2 <> 0; c := i and 4 <> 0;
    if a or b and not c then s := s + '1' else s := s + '0';
    if (a xor b) = c then s := s + 'x' else s := s + '.';
    if not a = b then s := s + 'n' else s := s + '-';
  end;
  Result := s;
end;
