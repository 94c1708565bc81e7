// Sums the first ten squares and formats the answer.
function Answer: String;
var
  i, s: Integer;
begin
  s := 0;
  for i := 1 to 10 do
    s := s + Sqr(i);
  Result := 'sum=' + IntToStr(s) + ' half=' + FloatToStr(s / 2);
end;

// Formats with the user's separators.
function Money: String;
begin
  Result := FormatFloat('#,##0.00', 1234567.891);
end;

begin
end.
