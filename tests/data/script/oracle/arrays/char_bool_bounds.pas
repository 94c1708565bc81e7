function Run: String;
type TLetters = array['a'..'e'] of Integer;
var counts: TLetters; flags: array[Boolean] of String; ch: Char; b: Boolean;
begin
  for ch := Low(counts) to High(counts) do counts[ch] := Ord(ch) - Ord('a');
  flags[False] := 'no'; flags[True] := 'yes';
  Result := Low(counts) + High(TLetters) + ' ' + IntToStr(counts[High(counts)]);
  for b := Low(flags) to High(flags) do Result := Result + ' ' + flags[b];
  Result := Result + ' ' + BoolToStr(High(flags), True) + ' ' + IntToStr(Ord(Low(counts))) + ' ' + IntToStr(Ord(High(flags)));
  if Low(flags) then Result := Result + ' low' else Result := Result + ' high';
end;
