var Src: String; P: Integer;
  M: array[1..3, 1..4] of Integer;
function F: Integer;
begin
  if Src[P] = '-' then begin P := P + 1; Result := -F; end else Result := 7;
end;
procedure Swap(var A, B: Integer); var t: Integer; begin t := A; A := B; B := t; end;
procedure Acc(var T: Integer; const S: String); var i: Integer;
begin for i := 1 to Length(S) do T := T + StrToInt(S[i]); end;
function Run: String;
var i, j, tot: Integer; d: array[1..3] of Integer; c: Currency;
begin
  Src := '-7'; P := 1;
  Result := IntToStr(F);
  for i := 1 to 3 do for j := 1 to 4 do M[i, j] := i * 10 + j;
  Result := Result + ';' + IntToStr(M[1,1]) + ',' + IntToStr(M[2][3]);
  d[1] := 1; d[2] := 2; d[3] := 3; Swap(d[1], d[3]);
  Result := Result + ';' + IntToStr(d[1]) + IntToStr(d[3]);
  tot := 0; try Acc(tot, '12x'); except tot := tot + 1000; end;
  Result := Result + ';' + IntToStr(tot);
  c := 10.005; c := c * 3;
  Result := Result + ';' + CurrToStr(c) + ';' + FormatFloat('0.00', c / 7);
end;
