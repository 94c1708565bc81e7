function Run: string;
var s: string;
begin
  s := '';
  try
    try
      raise Exception.Create('first');
    except
      on E: Exception do begin
        s := s + E.Message;
        raise Exception.Create('second');
      end;
    end;
  except
    on E: Exception do s := s + '>' + E.Message;
  end;
  Result := s;
end;
