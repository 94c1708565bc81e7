function Grade(n: Integer): string;
begin
  if n >= 90 then Result := 'A' else if n >= 80 then Result := 'B' else if n >= 70 then
    if n mod 2 = 0 then Result := 'C+' else Result := 'C'
  else Result := 'F';
end;
function Run: string;
begin
  Result := Grade(95) + Grade(85) + Grade(72) + Grade(71) + Grade(10);
end;
