function F(x: Integer): string;
begin
  Result := 'start';
  try
    if x > 0 then raise Exception.Create('bad');
    Result := 'ok';
  except
    Result := 'handled';
    Exit;
  end;
  Result := Result + ' after';
end;
function G: string;
begin
  Result := 'a';
  try
    Result := Result + 'b';
    Exit;
  finally
    Result := Result + 'c';
  end;
end;
function Run: string;
begin
  Result := F(1) + ' ' + F(0) + ' ' + G;
end;
