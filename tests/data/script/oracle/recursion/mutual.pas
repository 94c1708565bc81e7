function IsOdd(n: Integer): Boolean; forward;
function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1); end;
function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1); end;
function Gcd(a, b: Integer): Integer; begin if b = 0 then Result := a else Result := Gcd(b, a mod b); end;
function Run: string;
begin
  Result := BoolToStr(IsEven(10), True) + BoolToStr(IsOdd(7), True) + ' ' + IntToStr(Gcd(1071, 462)) + ' ' + IntToStr(Gcd(-12, 18));
end;
