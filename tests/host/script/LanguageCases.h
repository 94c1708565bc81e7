/*
 * A table of Pascal-dialect scripts, each paired with the exact outcome its run must produce.
 * Every script is a whole program ending in a main block, and most define a Main function whose
 * result the outcome shows as text. The rows cover arithmetic, strings, control flow, nested and
 * forward routines, exceptions, formatting and dates. They then cover run-time and compile errors,
 * and finally constructs the dialect refuses with a message placed at the offending construct. A
 * change to any script or outcome changes every test that reads the table.
 */
#pragma once
// Scripts and their outcomes, shared by the language table test and the mutation test.

namespace scripttest {

// One row: a label, the program text, and the text the run must match exactly. All three are
// string literals with static storage, so kCases is a constant array built without run-time work.
struct Case {
    // A short phrase saying what the script exercises, such as "short circuit" or "exit through
    // finally".
    const char* name;
    const char* script;
    // The outcome takes one of four shapes. It is the result as text (True or False for booleans,
    // Null when Main never assigns Result), or "ok" for the one script without Main that finishes.
    // A run-time failure gives "error L:C: message" and a refusal before running gives "compile
    // L:C: message". In the format row, "2.34 24" shows RoundTo(2.345, -2) giving 2.34, and Round
    // giving 2 and 4 for 2.5 and 3.5.
    const char* outcome;
};

// Expected values follow from the scripts. Precedence is 2 + 12 - (10 div 3 mod 2) = 2 + 12 - 1 =
// 13. Bitwise is 8 + 15*100 + 16*10000 + 4 = 161512. For and downto sum 1..10 to 55, then append
// 3, 2 and 1 as digits, giving 55321. Nested routines start acc at 1 and add 2*10 and 3*10, giving
// 51. The while loop sums the even numbers 2..10 to 30 and leaves i at 11; the repeat lowers i to
// 4, giving 3004.
inline const Case kCases[] = {
    {"precedence", "function Main: Variant; begin Result := 2 + 3 * 4 - 10 div 3 mod 2; end; begin end.", "13"},
    {"unary and parens", "function Main: Variant; begin Result := -(2 + 3) * -2; end; begin end.", "10"},
    {"int versus float division", "function Main: Variant; begin Result := FloatToStr(7 / 2) + ' ' + IntToStr(7 div 2) + ' ' + IntToStr(-7 mod 3); end; begin end.", "3.5 3 -1"},
    {"mixed arithmetic", "function Main: Variant; var i: Integer; d: Double; begin i := 3; d := i * 1.5 + 1; Result := d; end; begin end.", "5.5"},
    {"int64 range", "function Main: Variant; var i: Int64; begin i := $7FFFFFFF; i := i * 4; Result := i; end; begin end.", "8589934588"},
    {"boolean logic", "function Main: Variant; var a, b: Boolean; begin a := True; b := not a or (3 > 2) and not (1 = 2); Result := b; end; begin end.", "True"},
    {"short circuit", "function Boom: Boolean; begin raise Exception.Create('evaluated'); end;\nfunction Main: Variant; begin Result := (1 > 2) and Boom; end; begin end.", "False"},
    {"bitwise", "function Main: Variant; begin Result := (12 and 10) + (12 or 3) * 100 + (1 shl 4) * 10000 + (5 xor 1); end; begin end.", "161512"},
    {"comparisons of strings", "function Main: Variant; begin Result := ('abc' < 'abd') and ('x' = 'x') and ('B' <> 'b'); end; begin end.", "True"},
    {"string functions", "function Main: Variant; var s: String; begin s := '  Hello World  '; s := Trim(s); Result := UpperCase(Copy(s, 1, 5)) + IntToStr(Pos('World', s)) + IntToStr(Length(s)) + LowerCase(s[7]) + StringReplace(s, 'o', '0', [rfReplaceAll]); end; begin end.", "HELLO711wHell0 W0rld"},
    {"string literals", "function Main: Variant; begin Result := 'It''s' + #32 + 'ok' + #$21; end; begin end.", "It's ok!"},
    {"char indexing and assign", "function Main: Variant; var s: String; i: Integer; begin s := 'abc'; s[2] := 'X'; for i := 1 to Length(s) do Result := VarToStr(Result) + IntToStr(Ord(s[i])) + ','; end; begin end.", "97,88,99,"},
    {"case with ranges", "function Kind(i: Integer): String; begin case i of 0: Result := 'zero'; 1, 2: Result := 'small'; 3..9: Result := 'digit'; else Result := 'big'; end; end;\nfunction Main: Variant; begin Result := Kind(0) + Kind(2) + Kind(7) + Kind(10); end; begin end.", "zerosmalldigitbig"},
    {"case on strings", "function Main: Variant; var s: String; begin s := 'b'; case s of 'a': Result := 1; 'b', 'c': Result := 2; else Result := 3; end; end; begin end.", "2"},
    {"for to and downto", "function Main: Variant; var i, s: Integer; begin s := 0; for i := 1 to 10 do s := s + i; for i := 3 downto 1 do s := s * 10 + i; Result := s; end; begin end.", "55321"},
    {"while repeat break continue", "function Main: Variant; var i, s: Integer; begin i := 0; s := 0; while True do begin Inc(i); if i > 10 then Break; if Odd(i) then Continue; s := s + i; end; repeat Dec(i) until i < 5; Result := s * 100 + i; end; begin end.", "3004"},
    {"recursion", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\nfunction Main: Variant; begin Result := Fib(20); end; begin end.", "6765"},
    {"function name as result", "function Twice(x: Integer): Integer; begin Twice := x * 2; end;\nfunction Main: Variant; begin Main := Twice(21); end; begin end.", "42"},
    {"nested routines see outer locals", "function Outer(n: Integer): Integer; var acc: Integer;\n  procedure Add(k: Integer); begin acc := acc + k * n; end;\nbegin acc := 1; Add(2); Add(3); Result := acc; end;\nfunction Main: Variant; begin Result := Outer(10); end; begin end.", "51"},
    {"var const and default parameters", "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\nfunction Scale(const x: Integer; f: Integer = 3): Integer; begin Result := x * f; end;\nfunction Main: Variant; var x, y: Integer; begin x := 1; y := 2; Swap(x, y); Result := IntToStr(x) + IntToStr(y) + IntToStr(Scale(5)) + IntToStr(Scale(5, 2)); end; begin end.", "211510"},
    {"call before declaration", "function Main: Variant; begin Result := Later(4); end;\nfunction Later(x: Integer): Integer; begin Result := x + 1; end; begin end.", "5"},
    {"exit with and without value", "function F(x: Integer): Integer; begin Result := 1; if x > 0 then Exit(x * 2); Exit; Result := 99; end;\nfunction Main: Variant; begin Result := F(5) * 10 + F(0); end; begin end.", "101"},
    {"globals and constants", "const Base = 40; Name = 'n';\nvar Counter: Integer = 2;\nprocedure Bump; begin Counter := Counter + 1; end;\nfunction Main: Variant; begin Bump; Result := Base + Counter; end; begin end.", "43"},
    {"arrays", "function Main: Variant; var a: array[1..3] of Integer; d: array of String; i: Integer; begin for i := 1 to 3 do a[i] := i * i; SetLength(d, 2); d[0] := 'x'; d[1] := 'y'; Result := IntToStr(a[1] + a[2] + a[3]) + d[0] + d[1] + IntToStr(Length(d)) + IntToStr(High(a)); end; begin end.", "14xy23"},
    {"pascal sets with in", "function Main: Variant; var i, n: Integer; c: String; begin n := 0; for i := 0 to 20 do if i in [1, 3..5, 17] then n := n + 1; c := 'q'; Result := IntToStr(n) + BoolToStr(c in ['a'..'z'], True); end; begin end.", "5True"},
    {"enumeration types", "type TColor = (clRed, clGreen, clBlue);\nfunction Main: Variant; var c: TColor; begin c := clBlue; Result := Ord(c) + Ord(clGreen); end; begin end.", "3"},
    {"variant and null", "function Main: Variant; var v: Variant; begin v := Null; if VarIsNull(v) then v := 1; v := v + 2.5; Result := v; end; begin end.", "3.5"},
    {"unassigned result is null", "function Main: Variant; begin end; begin end.", "Null"},
    {"try except finally order", "var log: String;\nprocedure P; begin try try log := log + 'a'; raise Exception.Create('x'); log := log + 'never'; finally log := log + 'f'; end; except on E: Exception do log := log + 'e' + E.Message; end; log := log + 'z'; end;\nfunction Main: Variant; begin P; Result := log; end; begin end.", "afexz"},
    {"reraise keeps the message", "function Main: Variant; begin try try raise Exception.Create('inner'); except on E: Exception do raise; end; except on E: Exception do Result := 'caught ' + E.Message; end; end; begin end.", "caught inner"},
    {"exit through finally", "var log: String;\nfunction F: Integer; begin try Result := 1; Exit; finally log := log + 'fin'; end; Result := 2; end;\nfunction Main: Variant; begin Result := IntToStr(F) + log; end; begin end.", "1fin"},
    {"break through finally", "function Main: Variant; var i: Integer; s: String; begin for i := 1 to 5 do try if i = 3 then Break; s := s + IntToStr(i); finally s := s + '.'; end; Result := s; end; begin end.", "1.2.."},
    {"exception across frames", "procedure Deep(n: Integer); begin if n = 0 then raise Exception.Create('bottom'); Deep(n - 1); end;\nfunction Main: Variant; begin try Deep(50); except on E: Exception do Result := E.Message; end; end; begin end.", "bottom"},
    {"format and rounding", "function Main: Variant; begin Result := Format('%s=%d %.2f', ['a', 42, 2.3451]) + ' ' + FormatFloat('#,##0.00', 1234.5) + ' ' + FloatToStr(RoundTo(2.345, -2)) + ' ' + IntToStr(Round(2.5)) + IntToStr(Round(3.5)); end; begin end.", "a=42 2.35 1,234.50 2.34 24"},
    {"dates", "function Main: Variant; var d: TDateTime; begin d := EncodeDate(2024, 1, 31); d := IncMonth(d, 1); Result := FormatDateTime('yyyy-mm-dd', d) + ' ' + IntToStr(DaysBetween(d, EncodeDate(2024, 1, 1))); end; begin end.", "2024-02-29 59"},
    {"comments of three kinds", "{ brace } (* paren *) // line\nfunction Main: Variant; begin Result := 1 { inline } + (* x *) 2; // end\n end; begin end.", "3"},
    {"case-insensitive names", "FUNCTION main: VARIANT; VAR Xy: integer; BEGIN xY := 4; RESULT := XY; END; BEGIN END.", "4"},
    {"main block runs", "var x: Integer; begin x := 1; if x <> 1 then raise Exception.Create('bad'); end.", "ok"},
    // run-time errors carry their position
    {"division by zero", "function Main: Variant; var a, b: Integer;\nbegin\n  a := 1; b := 0;\n  Result := a div b;\nend; begin end.", "error 4:15: Division by zero"},
    {"float division by zero", "function Main: Variant; var a: Double; begin a := 0; Result := 1 / a; end; begin end.", "error 1:66: Division by zero"},
    {"bad conversion", "function Main: Variant; var v: Variant; i: Integer; begin v := 'abc'; i := v; Result := i; end; begin end.", "error 1:76: 'abc' is not a valid integer value"},
    {"raise uncaught", "begin\n  raise Exception.Create('stop here');\nend.", "error 2:3: stop here"},
    {"array bounds", "function Main: Variant; var a: array[0..1] of Integer; begin Result := a[2]; end; begin end.", "error 1:75: Array index 2 out of bounds"},
    // compile errors carry theirs
    {"undeclared identifier", "begin\n  x := 1;\nend.", "compile 2:3: Undeclared identifier: 'x'"},
    {"type mismatch", "var i: Integer; begin i := 'a'; end.", "compile 1:28: Incompatible types: 'Integer' and 'Char'"},
    {"missing semicolon", "var i: Integer; begin i := 1 i := 2; end.", "compile 1:30: ';' expected but 'i' found"},
    {"unterminated string", "begin\n  x := 'abc;\nend.", "compile 2:8: unterminated string"},
    {"uses refused", "uses Windows; begin end.", "compile 1:1: 'uses' is not supported: scripts cannot include files"},
    {"too few arguments", "procedure P(a, b: Integer); begin end; begin P(1); end.", "compile 1:46: Not enough actual parameters for 'P'"},
    // what the dialect deliberately lacks or answers otherwise than Free Pascal: refused at the position
    {"records refused", "type TR = record a: Integer; end; begin end.", "compile 1:11: 'record' types are not supported by scripts"},
    {"with refused", "var s: String; begin with s do s := ''; end.", "compile 1:22: 'with' is not supported by scripts"},
    {"set of char refused", "var s: set of Char; begin end.", "compile 1:15: 'Char' has too many values for an index or a set"},
    {"set elements past 63 refused", "var s: set of 0..64; begin end.", "compile 1:15: Sets of ordinals outside 0..63 are not supported"},
    {"integer text past 32 bits", "function Main: Variant; begin Result := StrToIntDef('3000000000', 0); end; begin end.", "error 1:41: '3000000000' is out of the range of Integer (StrToInt64 reads it)"},
    {"extended variables refused", "var x: Extended; begin end.", "compile 1:8: 'Extended' variables are not supported by scripts: use Double"},
    {"var parameter handed to the library", "procedure Cut(var s: String); begin Delete(s, 1, 2); end;\nfunction Main: Variant; var t: String; begin t := 'abcd'; Cut(t); Result := t; end; begin end.", "cd"},
    {"characters of var parameters, globals and elements", "var g: String; procedure Up(var s: String); begin s[1] := 'X'; end;\nfunction Main: Variant; var a: array[1..2] of String; begin g := 'abc'; Up(g); g[3] := 'Z'; a[2] := 'pq'; a[2][2] := 'R'; Up(a[2]); Result := g + a[2]; end; begin end.", "XbZXR"},
    {"array element as var argument of the library refused", "function Main: Variant; var a: array[1..3] of Integer; begin DecodeDate(Now, a[1], a[2], a[3]); end; begin end.", "compile 1:78: Variable required for var parameter 'Year'"},
    {"character of a function's result as var argument refused", "procedure U(var c: Char); begin c := 'x'; end;\nfunction S: String; begin Result := 'ab'; end;\nfunction Main: Variant; begin U(S[1]); end; begin end.", "compile 3:33: Variable required for var parameter 'c'"},
    {"character past the string's end as var argument", "procedure U(var c: Char); begin c := 'x'; end;\nfunction Main: Variant; var s: String; begin s := 'ab'; U(s[3]); end; begin end.", "error 2:59: String index 3 out of bounds"},
    {"Inc of a character past #255 refused", "function Main: Variant; var s: String; begin s := Chr(300); Inc(s[1]); end; begin end.", "error 1:61: Inc and Dec work on characters #0..#255, not #300"},
    {"var argument of another type refused", "procedure P(var v: Variant); begin v := 'x'; end;\nfunction Main: Variant; var i: Integer; begin P(i); end; begin end.", "compile 2:49: Types of actual and formal var parameters must be identical ('v')"},
    {"currency beyond its range", "function Main: Variant; var c: Currency; begin c := 900000000000000; c := c * 2; end; begin end.", "error 1:77: Currency overflow: the value is out of range"},
    {"currency to the host as a double", "function Main: Variant; var c: Currency; begin c := 2.5; c := c / 4; Result := c; end; begin end.", "0.625"},
    {"FloatToStr of a Variant refused", "function Main: Variant; var v: Variant; begin v := 1; Result := FloatToStr(v); end; begin end.", "compile 1:76: FloatToStr of a Variant prints it as a Single in Pascal: assign it to a Double first"},
    {"Max of an Integer and a Double refused", "function Main: Variant; var d: Double; begin d := 0.1; Result := Max(0, d); end; begin end.", "compile 1:73: Max of an Integer and a Double rounds both to Single in Pascal: write the Integer as a float (0.0)"},
    {"RoundTo of a Variant refused", "function Main: Variant; var v: Variant; begin v := 1; Result := RoundTo(v, -2); end; begin end.", "compile 1:73: RoundTo of a Variant is ambiguous in Pascal: assign it to a Double first"},
    {"Format of an Extended value refused", "function Main: Variant; var d: Double; begin d := 0.5; Result := Format('%d %.2f', [1, d * 1.19]); end; begin end.", "compile 1:88: Format cannot print an Extended value exactly as Pascal does: assign it to a Double variable first, or use FormatFloat"},
    {"Format of a constant next to a tie refused", "function Main: Variant; begin Result := Format('%.2f', [1.005]); end; begin end.", "compile 1:57: Format cannot print an Extended value exactly as Pascal does: assign it to a Double variable first, or use FormatFloat"},
    {"Format of a Currency value with %e or %g refused", "function Main: Variant; var c: Currency; begin c := 0.3; Result := Format('%d %.4E', [1, c]); end; begin end.", "compile 1:90: Format cannot print a Currency value with %e or %g exactly as Pascal does: use %f, %n, %m, FormatFloat or CurrToStr"},
    {"Format of a Currency value with %f, %n and %% e", "function Main: Variant; var c: Currency; begin c := 0.3; Result := Format('%.2f %n %%e', [c, c]); end; begin end.", "0.30 0.30 %e"},
    {"var open array of a static array from 3 refused", "procedure P(var a: array of Integer); begin a[0] := 1; end; function Main: Variant; var s: array[3..5] of Integer; begin P(s); end; begin end.", "compile 1:124: A static array not indexed from 0 cannot be passed to the var open array parameter 'a': copy it to a dynamic array first"},
    {"var open array of a static array from 0 written through", "procedure P(var a: array of Integer); begin a[High(a)] := Low(a) + 7; end; function Main: Variant; var s: array[0..2] of Integer; begin P(s); Result := s[2]; end; begin end.", "7"},
    {"Max of a Currency and an Integer refused", "function Main: Variant; var c: Currency; begin c := 12.5; Result := Max(c, 40); end; begin end.", "compile 1:73: Max of an Integer and a Currency rounds both to Single in Pascal: write the Integer as a float (0.0)"},
    {"Format of Doubles and Extended constants far from ties", "function Main: Variant; var d, v: Double; begin d := 0.5; v := d * 1.19; Result := Format('%.2f %.3f %s', [v, 3.14159, FormatFloat('0.00', d * 1.19)]); end; begin end.", "0.59 3.142 0.60"},
    {"range error is catchable as ERangeError", "function Main: Variant; begin try StrToInt('2147483648'); except on E: ERangeError do Result := E.ClassName; end; end; begin end.", "ERangeError"},
};

} // namespace scripttest
