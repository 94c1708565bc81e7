// each loop keeps its own limit while inner loops run
function Run: string;
var i, j, k, n: Integer;
begin
  n := 0;
  for i := 1 to 3 do
    for j := i to 4 do
      for k := j downto 2 do
        n := n * 3 + i + j + k;
  Result := IntToStr(n mod 1000003);
end;
