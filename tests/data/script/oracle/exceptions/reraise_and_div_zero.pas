function Run: string;
var s: string; a, b: Integer;
begin
  s := '';
  try
    try
      a := 1; b := 0;
      a := a div b;
    except
      s := s + 'inner ';
      raise;
    end;
  except
    on E: EDivByZero do s := s + 'div';
    on E: Exception do s := s + 'other';
  end;
  try
    StrToInt('x1');
  except
    on E: EConvertError do s := s + ' conv';
  end;
  Result := s;
end;
