function Run: String;
var c, c2: Currency; d: Double; i: Integer;
begin
  c := 10.005; c := c * 3;
  Result := CurrToStr(c);
  c := 1; c := c / 3; Result := Result + ' ' + CurrToStr(c);
  c := 2; Result := Result + ' ' + CurrToStr(c / 3);
  c := 0.00005; Result := Result + ' ' + CurrToStr(c);
  c := 0.00015; Result := Result + ' ' + CurrToStr(c);
  c := 0.00025; Result := Result + ' ' + CurrToStr(c);
  c := -0.00015; Result := Result + ' ' + CurrToStr(c);
  d := 0.00015; c := d; Result := Result + ' ' + CurrToStr(c);
  d := 1.23455; c := d; Result := Result + ' ' + CurrToStr(c);
  c := 1.2345; c2 := 3.3333; Result := Result + ' ' + CurrToStr(c * c2);
  c := 0.0001; c2 := 0.5; Result := Result + ' ' + CurrToStr(c * c2);
  c := 0.0003; Result := Result + ' ' + CurrToStr(c * c2) + ' ' + CurrToStr(c / 2);
  c := 0.0005; c2 := 2; Result := Result + ' ' + CurrToStr(c / c2);
  c := 10; c := c * 0.00015; Result := Result + ' ' + CurrToStr(c);
  d := 0.00015; c := 10; c2 := c * d; Result := Result + ' ' + CurrToStr(c2);
  c := 7; i := 2;
  Result := Result + ' ' + CurrToStr(c / i) + ' ' + CurrToStr(c * i) + ' ' + CurrToStr(c + i) + ' ' + CurrToStr(c - 0.5)
    + ' ' + CurrToStr(i / c) + ' ' + CurrToStr(i - c) + ' ' + CurrToStr(-c);
  c := 100; d := 0.19; Result := Result + ' ' + CurrToStr(c * 0.19) + ' ' + CurrToStr(c * d) + ' ' + CurrToStr(c * 19 / 100);
  c := 33.33; Result := Result + ' ' + CurrToStr(c * 3) + ' ' + CurrToStr((c + 0.005) * 1);
  c := 12.5; Result := Result + ' ' + CurrToStr(Sqr(c)) + ' ' + CurrToStr(Abs(-c));
  c := 922337203685477.5807; Result := Result + ' ' + CurrToStr(c);
end;
