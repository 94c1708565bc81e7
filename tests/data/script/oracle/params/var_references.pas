var G: Integer;
procedure AddDigits(var T: Integer; const S: String); var i: Integer;
begin for i := 1 to Length(S) do T := T + StrToInt(S[i]); end;
procedure Both(var A, B: Integer); begin A := A + 1; B := B * 10; A := A + B; end;
procedure SeeGlobal(var X: Integer); begin X := 5; G := G + X; end;
procedure Outer(var V: Integer);
  procedure Inner; begin V := V + 100; end;
begin
  Inner; V := V + 1;
end;
procedure PassOn(var V: Integer); begin Both(V, V); end;
function Run: String;
var t, u: Integer; s: String;
begin
  t := 0;
  try AddDigits(t, '4x9'); except t := t + 1000; end;
  Result := IntToStr(t);
  u := 1; Both(u, u);
  Result := Result + ' ' + IntToStr(u);
  G := 1; SeeGlobal(G);
  Result := Result + ' ' + IntToStr(G);
  u := 0; Outer(u);
  Result := Result + ' ' + IntToStr(u);
  u := 2; PassOn(u);
  Result := Result + ' ' + IntToStr(u);
  s := 'x';
  try
    t := 3;
    AddDigits(t, '12');
    AddDigits(t, 'a');
  except
    on E: EConvertError do s := s + 'c';
  end;
  Result := Result + ' ' + IntToStr(t) + s;
end;
