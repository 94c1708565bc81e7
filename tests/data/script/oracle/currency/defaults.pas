function Fee(c: Currency = 1.23456): String; begin Result := CurrToStr(c); end;
function Half(c: Currency = 2.00005): String; begin Result := CurrToStr(c); end;
function Tiny(c: Currency = 0.00015): String; begin Result := CurrToStr(c); end;
function Neg(c: Currency = -0.00025): String; begin Result := CurrToStr(c); end;
function Run: String;
begin
  Result := Fee + ' ' + Half + ' ' + Tiny + ' ' + Neg + ' ' + Fee(0.5);
end;
