program oracle;
{$mode delphi}{$H+}
uses SysUtils, Math, StrUtils, DateUtils, Variants;

type TProgram = function: string;

{$PROGRAMS}

procedure UseSettings(German: Boolean);
const
  EnMonths: array[1..12] of string = ('January', 'February', 'March', 'April', 'May', 'June', 'July',
    'August', 'September', 'October', 'November', 'December');
  DeMonths: array[1..12] of string = ('Januar', 'Februar', 'M'#$C3#$A4'rz', 'April', 'Mai', 'Juni', 'Juli',
    'August', 'September', 'Oktober', 'November', 'Dezember');
  EnDays: array[1..7] of string = ('Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday');
  DeDays: array[1..7] of string = ('Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag');
var
  i: Integer;
begin
  FormatSettings.TimeSeparator := ':';
  FormatSettings.ShortTimeFormat := 'hh:nn';
  FormatSettings.LongTimeFormat := 'hh:nn:ss';
  FormatSettings.CurrencyString := #$E2#$82#$AC;
  FormatSettings.CurrencyDecimals := 2;
  if German then begin
    FormatSettings.DecimalSeparator := ',';
    FormatSettings.ThousandSeparator := '.';
    FormatSettings.DateSeparator := '.';
    FormatSettings.ShortDateFormat := 'dd.mm.yyyy';
    FormatSettings.LongDateFormat := 'dddd, d. mmmm yyyy';
    FormatSettings.CurrencyFormat := 3;
    FormatSettings.NegCurrFormat := 8;
  end else begin
    FormatSettings.DecimalSeparator := '.';
    FormatSettings.ThousandSeparator := ',';
    FormatSettings.DateSeparator := '/';
    FormatSettings.ShortDateFormat := 'dd/mm/yyyy';
    FormatSettings.LongDateFormat := 'dddd, d mmmm yyyy';
    FormatSettings.CurrencyFormat := 0;
    FormatSettings.NegCurrFormat := 1;
  end;
  for i := 1 to 12 do
    if German then FormatSettings.LongMonthNames[i] := DeMonths[i] else FormatSettings.LongMonthNames[i] := EnMonths[i];
  for i := 1 to 7 do
    if German then FormatSettings.LongDayNames[i] := DeDays[i] else FormatSettings.LongDayNames[i] := EnDays[i];
end;

procedure Show(const Name: string; Prog: TProgram);
begin
  try
    WriteLn(Name, ': ', Prog());
  except
    on E: Exception do WriteLn(Name, ': ', E.ClassName, ': ', E.Message);
  end;
end;

begin
  UseSettings(ParamStr(1) = 'de');
{$CALLS}
end.
