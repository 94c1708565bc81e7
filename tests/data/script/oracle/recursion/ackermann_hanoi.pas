function Ack(m, n: Integer): Integer;
begin
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ack(m - 1, 1)
  else Result := Ack(m - 1, Ack(m, n - 1));
end;
function Hanoi(n: Integer; a, b, c: Char): string;
begin
  if n = 0 then Result := '' else Result := Hanoi(n - 1, a, c, b) + a + c + ' ' + Hanoi(n - 1, c, b, a);
end;
function Run: string;
begin
  Result := IntToStr(Ack(2, 3)) + ' ' + Trim(Hanoi(3, 'A', 'B', 'C'));
end;
