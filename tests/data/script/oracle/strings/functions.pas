function Run: string;
var s: string;
begin
  s := '  Mixed Case  ';
  Result := '[' + Trim(s) + '][' + TrimLeft(s) + '][' + TrimRight(s) + '][' + UpperCase(s) + '][' + LowerCase(s) + ']'
    + StringReplace('a-b-c', '-', '+', [rfReplaceAll]) + StringReplace('a-b-c', '-', '+', []) + ' ' + QuotedStr('it''s')
    + ' ' + IntToStr(CompareText('abc', 'ABD')) + ' ' + StringOfChar('-', 3)
    + ' ' + IntToStr(Length(IntToStr(-123)));
end;
