type TRow = array[1..4] of Integer;
var G: array[1..3, 1..4] of Integer;
  H: array[0..1] of array[0..2] of Integer;
  K: array[1..2] of TRow;
const C: array[0..1, 0..2] of Integer = ((1, 2, 3), (4, 5, 6));
function RowSum(const R: TRow): Integer;
var i: Integer;
begin
  Result := 0;
  for i := Low(R) to High(R) do Result := Result + R[i];
end;
function OpenSum(A: array of Integer): Integer;
var i: Integer;
begin
  Result := 0;
  for i := 0 to High(A) do Result := Result + A[i] * (i + 1);
end;
function Corner(const M: array of TRow): Integer;
begin
  Result := M[0][1] * 100 + M[High(M)][4];
end;
function Run: String;
var i, j: Integer; L: array[1..2, 5..6] of Integer;
begin
  for i := 1 to 3 do for j := 1 to 4 do G[i, j] := i * 10 + j;
  for i := 0 to 1 do for j := 0 to 2 do H[i][j] := i * 3 + j;
  for i := 1 to 2 do for j := 1 to 4 do K[i][j] := i + j;
  for i := 1 to 2 do for j := 5 to 6 do L[i, j] := i * j;
  Result := IntToStr(G[1, 1]) + ',' + IntToStr(G[2][3]) + ',' + IntToStr(G[3, 4]) + ' '
    + IntToStr(H[1, 2]) + IntToStr(H[0][1]) + ' ' + IntToStr(High(G[2])) + IntToStr(Low(H[1])) + IntToStr(High(H[1])) + ' '
    + IntToStr(RowSum(K[2])) + ' ' + IntToStr(OpenSum(H[1])) + ' ' + IntToStr(OpenSum(C[1])) + ' '
    + IntToStr(C[1, 2] + C[0][0]) + ' ' + IntToStr(L[2, 6]) + ' ' + IntToStr(Corner(K));
end;
