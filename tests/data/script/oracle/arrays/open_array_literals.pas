type TRow = array[1..3] of Integer;
var G: array[0..2, 1..2] of Currency;
function Total(const A: array of Currency): Currency;
var i: Integer;
begin Result := 0; for i := Low(A) to High(A) do Result := Result + A[i]; end;
function TotalD(const A: array of Double): Double;
var i: Integer;
begin Result := 0; for i := Low(A) to High(A) do Result := Result + A[i]; end;
function TotalI(const A: array of Integer): Integer;
var i: Integer;
begin Result := 0; for i := Low(A) to High(A) do Result := Result + A[i] * (i + 1); end;
procedure Bump(var A: array of Integer; By: Integer);
var i: Integer;
begin for i := 0 to High(A) do Inc(A[i], By); end;
function Fee(Amount: Currency; Rate: Currency = 0.015; Min: Currency = 2.5): Currency;
begin Result := Max(Amount * Rate, Min); end;
function RowSum(R: TRow): Integer; var i: Integer; begin Result := 0; for i := Low(R) to High(R) do Result := Result + R[i]; end;
function Run: String;
var d: array of Integer; s: array[0..3] of Integer; r: TRow; c1, c2: Currency; i, j: Integer;
  cs: array of Currency; x: Double;
begin
  SetLength(d, 4); for i := 0 to 3 do begin d[i] := i * i; s[i] := 10 - i; end;
  Bump(d, 2); Bump(s, -1);
  Result := IntToStr(d[3]) + ',' + IntToStr(s[0]) + ',' + IntToStr(Length(d)) + ',' + IntToStr(High(s));
  for i := 0 to 2 do for j := 1 to 2 do G[i, j] := i * 1.25 + j / 3;
  Result := Result + ';' + CurrToStr(G[2, 2]) + ',' + CurrToStr(Total([G[0, 1], G[1, 2], 0.00005]));
  SetLength(cs, 3); cs[0] := 1.11; cs[1] := 2.22; cs[2] := 3.33;
  Result := Result + ';' + CurrToStr(Total(cs)) + ',' + CurrToStr(Total(Copy(cs, 1, 2)));
  c1 := 1.5; i := 2; x := 0.25;
  Result := Result + ';' + IntToStr(TotalI([i, 3, i * 2])) + ',' + FloatToStr(TotalD([x, 1.5, i, c1]))
    + ',' + FloatToStr(TotalD([1, 2])) + ',' + CurrToStr(Total([1.25, 2])) + ',' + CurrToStr(Total([c1, c1 * 2]))
    + ',' + CurrToStr(Total([c1, 0.00005, i, x]));
  c1 := 100; c2 := 1000.55;
  Result := Result + ';' + CurrToStr(Fee(c1)) + ',' + CurrToStr(Fee(c2)) + ',' + CurrToStr(Fee(c2, 0.0333))
    + ',' + CurrToStr(Fee(c1, 0.01, 0.75));
  Result := Result + ';' + CurrToStr(Max(c1, c2)) + ',' + CurrToStr(Min(c1, -c2)) + ',' + FloatToStr(Max(c1 / 3, 33.3));
  r[1] := 4; r[2] := 5; r[3] := 6;
  Result := Result + ';' + IntToStr(RowSum(r)) + ',' + IntToStr(Low(r)) + IntToStr(High(r));
  Result := Result + ';' + IntToStr(Low(d)) + IntToStr(High(d)) + ',' + IntToStr(Length(G)) + IntToStr(High(G[1]));
  c1 := 7.77; c2 := c1; c2 := c2 * 2;
  Result := Result + ';' + Format('%.1f|%n|%e|%g', [c2 / 7, c2 * 1000, c1, -c2]);
end;
