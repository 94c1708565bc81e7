type TInts = array of Integer;
procedure Fill(A: TInts); begin A[0] := 42; end;
procedure Grow(A: array of Integer); begin A[0] := -5; end;
function Describe(const A: array of Integer): String;
var i: Integer;
begin
  Result := IntToStr(Low(A)) + '..' + IntToStr(High(A)) + ':';
  for i := Low(A) to High(A) do Result := Result + IntToStr(A[i]);
end;
function Run: String;
var s: array[-1..1] of Integer; d, e: TInts; m: array of array of String; b: array[Boolean] of String;
  i: Integer; flags: array[False..True] of Integer;
begin
  s[-1] := 3; s[0] := 4; s[1] := 5;
  Result := Describe(s);
  SetLength(d, 2); d[0] := 1; d[1] := 2;
  Fill(d); Grow(d);
  Result := Result + ' ' + IntToStr(d[0]) + Describe(d);
  e := Copy(d); e[1] := 9;
  Result := Result + ' ' + Describe(e) + Describe(Copy(d, 1, 5)) + Describe(Copy(d, 3, 1));
  SetLength(m, 2, 2); m[1, 1] := 'x'; SetLength(m, 3, 1);
  Result := Result + ' ' + IntToStr(Length(m)) + IntToStr(Length(m[2])) + m[0][0] + IntToStr(Length(m[1]));
  b[False] := 'no'; b[True] := 'yes'; i := 3;
  Result := Result + ' ' + b[i > 2] + b[i > 5];
  flags[i = 3] := 7; flags[False] := 1;
  Inc(flags[i < 3], 2); Dec(flags[i * 2 = 6], 3);
  Result := Result + ' ' + IntToStr(flags[False]) + IntToStr(flags[True]);
end;
