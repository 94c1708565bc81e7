var Calls: Integer;
  Grid: array[1..2, 1..3] of Integer;
procedure Swap(var A, B: Integer); var t: Integer; begin t := A; A := B; B := t; end;
procedure Twice(var X: Integer); begin X := X * 2; end;
procedure AddTo(var S: String; const T: String); begin S := S + T; end;
function Next: Integer; begin Calls := Calls + 1; Result := Calls; end;
procedure Sort(var A: array of Integer);
var i, j: Integer;
begin
  for i := 0 to High(A) - 1 do
    for j := i + 1 to High(A) do
      if A[j] < A[i] then Swap(A[i], A[j]);
end;
function Run: String;
var a: array[0..4] of Integer; d: array of Integer; names: array[1..2] of String; i: Integer;
begin
  a[0] := 5; a[1] := 3; a[2] := 9; a[3] := 1; a[4] := 7;
  for i := 0 to 3 do
    if a[i] > a[i + 1] then Swap(a[i], a[i + 1]);
  Result := IntToStr(a[0]) + IntToStr(a[1]) + IntToStr(a[2]) + IntToStr(a[3]) + IntToStr(a[4]);
  Calls := 0;
  Twice(a[Next]);
  Result := Result + ' ' + IntToStr(a[1]) + ':' + IntToStr(Calls);
  Grid[1, 1] := 1; Grid[2, 3] := 23;
  Swap(Grid[1, 1], Grid[2][3]);
  Result := Result + ' ' + IntToStr(Grid[1, 1]) + ',' + IntToStr(Grid[2, 3]);
  SetLength(d, 4); d[0] := 4; d[1] := 2; d[2] := 8; d[3] := 6;
  Sort(d);
  Result := Result + ' ' + IntToStr(d[0]) + IntToStr(d[1]) + IntToStr(d[2]) + IntToStr(d[3]);
  names[1] := 'a'; AddTo(names[1], 'bc'); AddTo(names[2], names[1]);
  Result := Result + ' ' + names[1] + names[2];
end;
