function Run: string;
var a: array[1..5] of Integer; i, v, n: Integer;
begin
  a[1] := 1; a[2] := 4; a[3] := 9; a[4] := 16; a[5] := 25;
  v := 10; i := 5; n := 0;
  while (i > 0) and (a[i] > v) do begin Dec(i); Inc(n); end;
  i := 1;
  while (i <= 5) and (a[i] < v) do Inc(i);
  Result := IntToStr(i) + ' ' + IntToStr(n);
end;
