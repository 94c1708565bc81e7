type TArr = array[1..3] of Integer;
procedure Fill(a: TArr); begin a[1] := 99; end;
procedure FillVar(var a: TArr); begin a[2] := 77; end;
function Sum(const a: TArr): Integer; var i: Integer; begin Result := 0; for i := Low(a) to High(a) do Result := Result + a[i]; end;
function Run: string;
var a, b: TArr;
begin
  a[1] := 1; a[2] := 2; a[3] := 3;
  b := a; b[1] := 10;
  Fill(a); FillVar(a);
  Result := IntToStr(a[1]) + ' ' + IntToStr(a[2]) + ' ' + IntToStr(b[1]) + ' ' + IntToStr(Sum(a)) + ' ' + IntToStr(Sum(b));
end;
