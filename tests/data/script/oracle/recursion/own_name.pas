var Depth: Integer;
function Countdown: Integer;
begin
  Depth := Depth - 1;
  if Depth <= 0 then Countdown := 100
  else Countdown := Countdown + Depth;
end;
function Total: Integer;
var total: Integer;
begin
  total := 5;
  total := total * 2;
  Result := total + 1;
end;
function Fact(N: Integer): Integer;
begin
  if N <= 1 then Fact := 1 else Fact := N * Fact(N - 1);
end;
function Run: String;
begin
  Depth := 4;
  Result := IntToStr(Countdown) + ' ' + IntToStr(Total) + ' ' + IntToStr(Fact(6)) + ' ' + IntToStr(Depth);
end;
