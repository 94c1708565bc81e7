function Run: string;
var a: array of Integer; b: array of string; i: Integer; s: string;
begin
  SetLength(a, 5);
  for i := 0 to High(a) do a[i] := i * i;
  SetLength(a, 3);
  SetLength(b, 2); b[0] := 'p'; b[1] := 'q';
  s := '';
  for i := Low(a) to High(a) do s := s + IntToStr(a[i]);
  Result := s + b[1] + IntToStr(Length(a)) + IntToStr(Length(b));
end;
