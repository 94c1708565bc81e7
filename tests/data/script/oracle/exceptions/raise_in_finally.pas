function Run: string;
var s: string;
begin
  s := '';
  try
    try
      s := s + 'body';
    finally
      s := s + ' fin';
      raise Exception.Create('from finally');
    end;
    s := s + ' not here';
  except
    on E: Exception do s := s + ' caught ' + E.Message;
  end;
  Result := s;
end;
