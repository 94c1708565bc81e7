function SumOpen(A: array of Integer): String;
var i, s: Integer;
begin
  s := 0;
  for i := Low(A) to High(A) do s := s + A[i] * (i + 1);
  A[0] := -1;
  Result := IntToStr(Low(A)) + '..' + IntToStr(High(A)) + '=' + IntToStr(s);
end;
function Run: String;
var c: array[0..5] of Integer; i: Integer; w: array[3..5] of Integer;
  d, e: array of Integer; t: array of array of Integer; cnt: array['a'..'c'] of Integer; ch: Char;
begin
  for i := 0 to 5 do c[i] := 0;
  i := 1; Inc(c[i + 1]); Inc(c[i + 1], 5); Dec(c[i + 3]);
  Result := IntToStr(c[1]) + IntToStr(c[2]) + IntToStr(c[4]) + IntToStr(c[5]);
  w[3] := 1; w[4] := 2; w[5] := 3;
  Result := Result + ';' + SumOpen(w) + ',' + IntToStr(w[3]);
  SetLength(d, 3); d[0] := 7; d[1] := 8; d[2] := 9;
  e := Copy(d, 1, 2);
  Result := Result + ';' + IntToStr(Length(e)) + ':' + IntToStr(e[0]);
  SetLength(t, 2, 3); SetLength(t[i + 0], 5);
  Result := Result + ';' + IntToStr(Length(t[0])) + IntToStr(Length(t[1]));
  for ch := 'a' to 'c' do cnt[ch] := Ord(ch) - 96;
  Result := Result + ';' + IntToStr(cnt['b']);
  if [1, 2] <= [1..3] then Result := Result + ';sub' else Result := Result + ';no';
end;
