function Kind(c: Char; i: Integer): string;
begin
  case c of
    'a'..'f', 'x': Result := 'hex';
    '0'..'9': Result := 'digit';
  else
    Result := 'other';
  end;
  case i of
    -5..-1: Result := Result + '-neg';
    0: ;
    1, 3, 5, 7, 9: Result := Result + '-odd';
    2, 4, 6, 8: Result := Result + '-even';
  else Result := Result + '-big';
  end;
end;
function Run: string;
begin
  Result := Kind('b', -3) + ' ' + Kind('x', 0) + ' ' + Kind('5', 7) + ' ' + Kind('z', 4) + ' ' + Kind('A', 100);
end;
