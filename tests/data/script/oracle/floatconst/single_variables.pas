function Third(v: Single): Single;
begin
  Result := v / 3;
end;

function Run: string;
var s, t: Single; d: Double; i: Integer; a: array[1..2] of Single; v: Variant;
begin
  s := 0.1; d := s; i := 7; v := 0.1;
  t := i / 3; a[1] := d * 0.1; a[2] := v;
  Result := FloatToStr(s) + ' ' + FloatToStr(d) + ' ' + FloatToStr(t) + ' ' + FloatToStr(a[1]) + ' ' + FloatToStr(s * d) + ' '
    + FloatToStr(Third(1)) + ' ' + FloatToStr(s + 1) + ' ' + FloatToStr(a[2] * 3) + ' ' + BoolToStr(s = 0.1, True) + ' '
    + BoolToStr(d = s, True) + ' ' + FormatFloat('0.000', RoundTo(s * 12.5, -2));
end;
