function Decode(const s: string): string;
var i, n: Integer;
begin
  Result := ''; n := 0;
  for i := 1 to Length(s) do
    if (s[i] >= '0') and (s[i] <= '9') then n := n * 10 + Ord(s[i]) - Ord('0')
    else begin
      if n = 0 then n := 1;
      Result := Result + StringOfChar(s[i], n);
      n := 0;
    end;
end;
function Encode(const s: string): string;
var i, n: Integer;
begin
  Result := ''; i := 1;
  while i <= Length(s) do begin
    n := 1;
    while (i + n <= Length(s)) and (s[i + n] = s[i]) do Inc(n);
    if n > 1 then Result := Result + IntToStr(n);
    Result := Result + s[i];
    i := i + n;
  end;
end;
function Run: string;
begin
  Result := Decode('3a2bc12d') + ' ' + Encode(Decode('3a2bc12d')) + ' ' + Encode('');
end;
