// The value readers' refusals (host/rtl/ReaderTexts.h) in German and English: a number, a date or a flag
// that a file or an entry gives and its field cannot take, as the clerk reads it in an import's details,
// in a pre-processor's refusal and in nwmhost's messages.
#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"
#include "host/rtl/ReaderTexts.h"

namespace {

// Builds the key-to-text table once, on first use, in a function-local static that C++ initializes
// exactly once, even with concurrent callers.
const TLanguageTable& Texts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // Keys are ASCII and read as Latin-1; the texts are decoded as UTF-8 because the German ones
    // carry umlauts and ß.
    const auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QLatin1String(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    // In each text %1 is the value as read; further numbers are filled in the order the reader
    // passes them.
    add("AmountRange", "'%1' liegt außerhalb des Bereichs eines Betrags (höchstens 999.999.999.999,99 über oder unter null)",
        "'%1' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)");
    add("AmountEmpty", "der Betrag ist leer", "the amount is empty");
    // Typed values of a QVXML document or an insurer's file.
    add("XMLBoolean", "'%1' ist kein gültiger Wahrheitswert (1, 0, true oder false)", "'%1' is not a valid XML Boolean value");
    add("XMLFloat", "'%1' ist keine gültige Zahl", "'%1' is not a valid XML float value");
    // A number of an imported file (host/rtl/ImportNumber.h).
    add("AmbiguousNumber",
        "\"%1\" ist mehrdeutig: ein einzelnes Komma vor genau drei Ziffern trennt Tausender oder Nachkommastellen (schreiben Sie den "
        "Punkt als Dezimaltrennzeichen)",
        "\"%1\" is ambiguous: a lone comma before exactly three digits separates thousands or decimals (write the point as the "
        "decimal separator)");
    // %2 is the count of decimals the field keeps, so '1.234' for a field of 2 reads "'1.234' has
    // more decimals than the 2 its field keeps".
    add("TooManyDecimals", "'%1' hat mehr Nachkommastellen als die %2, die das Feld hält", "'%1' has more decimals than the %2 its field keeps");
    // The German XML date and time texts name the pattern expected, while the English ones name
    // only the type.
    add("XMLDate", "'%1' ist kein gültiges Datum (JJJJ-MM-TT)", "'%1' is not a valid XML date value");
    add("XMLTime", "'%1' ist keine gültige Uhrzeit (hh:mm:ss)", "'%1' is not a valid XML time value");
    add("XMLDateTime", "'%1' ist kein gültiges Datum (JJJJ-MM-TT, auch mit Uhrzeit hh:mm:ss)", "'%1' is not a valid XML date-time value");
    // Texts read as numbers and dates.
    add("NotInteger", "'%1' ist keine gültige ganze Zahl", "'%1' is not a valid integer value");
    add("NotFloat", "'%1' ist keine gültige Zahl", "'%1' is not a valid floating point value");
    add("NotDateTime", "\"%1\" ist kein gültiges Datum mit Uhrzeit (JJJJ-MM-TT hh:mm:ss.zzz)",
        "\"%1\" is not a valid date and time (yyyy-MM-dd HH:mm:ss.zzz)");
    // BadDate, BadTime and BadDateTime get the parts of a value that form no valid date or time,
    // year first, down to the milliseconds in the last place.
    add("BadDate", "Ungültiges Datum: Jahr %1, Monat %2, Tag %3", "Invalid date: year %1, month %2, day %3");
    add("BadTime", "Ungültige Uhrzeit: %1:%2:%3.%4", "Invalid time: %1:%2:%3.%4");
    add("BadDateTime", "Ungültiges Datum mit Uhrzeit: %1-%2-%3 %4:%5:%6.%7", "Invalid date and time: %1-%2-%3 %4:%5:%6.%7");
    // %2 is the type's name and %3 the field's.
    add("FieldValue", "'%1' ist kein gültiger Wert des Typs %2 für das Feld '%3'", "'%1' is not a valid %2 value for field '%3'");
    // A pre-processor's refusal of a value of an insurer's file: the file and its line, the field, the element.
    add("FileField", "%1: Feld '%2' (Element '%3'): %4", "%1: field '%2' (element '%3'): %4");
    // %1 leads with the place in the file, as in FileField.
    add("FileNotFinite", "%1: '%2' ist keine endliche Zahl für das Feld '%3'", "%1: '%2' is not a finite number for field '%3'");
    add("NotIntegerField", "'%1' ist keine gültige ganze Zahl für das Feld '%2'", "'%1' is not a valid integer value for field '%2'");
    // What a QVXML document's reader refuses in its structure, and a part that failed.
    add("DocTooLarge", "das Dokument ist größer als %1 Zeichen",
        "the document is larger than %1 characters");
    // DOCTYPE and entity references are refused outright, so a QVXML document can neither declare
    // nor expand entities.
    add("DocType", "ein DOCTYPE ist in QVXML nicht erlaubt",
        "a DOCTYPE is not allowed in QVXML");
    add("DocEntity", "der Entitätsverweis '%1' ist in QVXML nicht erlaubt",
        "entity reference '%1' is not allowed in QVXML");
    add("DocSecondRoot", "ein zweites Wurzelelement",
        "a second root element");
    add("DocNoRoot", "das Dokument hat kein Wurzelelement",
        "the document has no root element");
    // %1 is the nesting limit, as %1 of DocTooLarge is the character limit.
    add("DocTooDeep", "Elemente sind tiefer als %1 Ebenen verschachtelt",
        "elements are nested deeper than %1 levels");
    add("DocRoot", "das Wurzelelement ist '%1', nicht '%2'",
        "the root element is '%1', not '%2'");
    add("DocInsideValue", "Element '%1' im Wertelement '%2'",
        "element '%1' inside the value element '%2'");
    // %2 is the encoding the value element names.
    add("DocEncoding", "das Wertelement '%1' hat die unbekannte Kodierung '%2'",
        "value element '%1' has the unknown encoding '%2'");
    add("DocPartEncoding", "der Teil '%1' trägt eine Kodierung",
        "part '%1' carries an encoding");
    add("DocNoHandler", "kein Import für den Teil '%1'",
        "no import handler for part '%1'");
    add("DocNotValue", "das Element '%1' trägt eine Kodierung, ist aber kein Wertelement",
        "element '%1' carries an encoding but is no value element");
    add("DocCommandContent", "der Befehlseintrag '%1' hat einen Inhalt",
        "command item '%1' has content");
    add("DocStrayText", "Text außerhalb eines Wertelements",
        "text outside a value element");
    // %2 is the byte limit of one value element.
    add("DocValueTooLarge", "das Wertelement '%1' ist größer als %2 Bytes",
        "value element '%1' is larger than %2 bytes");
    add("DocBase64", "das Wertelement '%1' enthält kein gültiges Base64",
        "value element '%1' holds no valid Base64");
    add("DocCompressed", "das Wertelement '%1' enthält keine gültigen komprimierten Daten",
        "value element '%1' holds no valid compressed data");
    add("DocHex", "das Wertelement '%1' enthält keine gültigen Hexadezimaldaten",
        "value element '%1' holds no valid hexadecimal data");
    // %2 takes the text of a further refusal, prefixed by the part it arose in.
    add("DocPart", "Teil '%1': %2",
        "part '%1': %2");
    add("DocHandlerFailed", "der Import des Teils ist fehlgeschlagen",
        "the import handler failed");
    add("DocHandlerEnd", "%1: Teil '%2': %3",
        "%1: import handler '%2': %3");
    // A file's bytes that are no text.
    add("NulByte", "ein NUL-Byte", "a NUL byte");
    // %1 is the offending byte in hexadecimal, after the 0x the text itself supplies.
    add("NotUtf8", "ein Byte, das kein UTF-8 ist (0x%1)", "a byte that is not UTF-8 (0x%1)");
    add("Utf8BreaksOff", "eine UTF-8-Folge, die am Ende abbricht", "a UTF-8 sequence that breaks off at the end");
    add("TooManyAttributes", "ein Element mit mehr als %1 Attributen", "an element with more than %1 attributes");
    return t;
  }();
  return table;
}

// An unknown key gives an empty string; a known one comes in TCVBLang's active language.
QString Text(const char* AKey) {
  const QString key = QLatin1String(AKey);
  return Texts().Contains(key) ? Texts().Text(key, TCVBLang::ActiveLanguage()) : QString();
}

// The comma expression runs SetReaderTextSource while this file's statics are initialized, so the
// readers get these texts with no call from elsewhere.
const bool readerTextsSet = (SetReaderTextSource(&Text), true);

}  // namespace
