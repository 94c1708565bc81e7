const Rates: array[0..3] of Double = (0.5, 1.25, 2, 3.75);
  Names: array[1..3] of string = ('one', 'two', 'three');
function Run: string;
var i: Integer; t: Double;
begin
  t := 0;
  for i := 0 to 3 do t := t + Rates[i];
  Result := FloatToStr(t) + Names[2] + IntToStr(High(Names));
end;
