/*
 * Converts HTML to RTF in a single left-to-right pass without building a tree. THtmlRtfConverter
 * alternates between text runs and markup, decodes entities, collapses whitespace and feeds
 * TRtfWriter. Hidden elements are skipped up to their close tag. Block tags end the paragraph,
 * <li> starts a bullet line, <br> breaks the line, and b/strong, i/em and u toggle counted styles.
 * Attributes and other tags are dropped. FAtLineStart and FPendingBlank carry across text runs, so
 * whitespace split by a tag still collapses.
 */
#include "host/dataset/RtfConversions.h"
#include "host/dataset/RtfWriter.h"

#include <QHash>
#include <QSet>

namespace {

QString DecodeEntity(const QString& AName)
{
  static const QHash<QString, QString> named = {
    {QStringLiteral("amp"), QStringLiteral("&")},    {QStringLiteral("lt"), QStringLiteral("<")},
    {QStringLiteral("gt"), QStringLiteral(">")},     {QStringLiteral("quot"), QStringLiteral("\"")},
    {QStringLiteral("apos"), QStringLiteral("'")},   {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
    {QStringLiteral("auml"), QStringLiteral("ä")},   {QStringLiteral("ouml"), QStringLiteral("ö")},
    {QStringLiteral("uuml"), QStringLiteral("ü")},   {QStringLiteral("Auml"), QStringLiteral("Ä")},
    {QStringLiteral("Ouml"), QStringLiteral("Ö")},   {QStringLiteral("Uuml"), QStringLiteral("Ü")},
    {QStringLiteral("szlig"), QStringLiteral("ß")},  {QStringLiteral("euro"), QStringLiteral("€")},
    {QStringLiteral("eacute"), QStringLiteral("é")}, {QStringLiteral("egrave"), QStringLiteral("è")},
    {QStringLiteral("agrave"), QStringLiteral("à")}, {QStringLiteral("ccedil"), QStringLiteral("ç")},
    {QStringLiteral("copy"), QStringLiteral("©")},   {QStringLiteral("reg"), QStringLiteral("®")},
    {QStringLiteral("ndash"), QStringLiteral("–")},  {QStringLiteral("mdash"), QStringLiteral("—")},
    {QStringLiteral("bull"), QStringLiteral("•")}};
  // A leading "#" marks a numeric reference: "#233" is decimal and "#xE9" is hex.
  if (AName.startsWith(QLatin1Char('#'))) {
    bool ok = false;
    const bool hex = AName.size() > 1 && (AName.at(1) == QLatin1Char('x') || AName.at(1) == QLatin1Char('X'));
    const uint code = hex ? AName.mid(2).toUInt(&ok, 16) : AName.mid(1).toUInt(&ok, 10);
    // Zero, codes past the Unicode range and surrogate halves become U+FFFD: "#xD800" gives
    // U+FFFD.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
      return QString(QChar(0xFFFD));
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
  }
  // An unknown name gives an empty string, which DecodeText takes as "no entity" and keeps
  // literally. Names are case-sensitive, so "Auml" and "auml" differ.
  return named.value(AName);
}

// Reads the HTML once, from left to right, and writes the RTF as it goes.
class THtmlRtfConverter
{
public:
  THtmlRtfConverter(const QString& AHtml, const QString& AFontName, int AFontSize)
    : FHtml(AHtml), FRtf(AFontName, AFontSize)
  {
  }

  QString Convert()
  {
    while (FPos < FHtml.size()) {
      if (FHtml.at(FPos) == QLatin1Char('<'))
        ReadMarkup();
      else
        ReadText();
    }
    // Closes the last line, so text with no closing block still ends in a paragraph.
    if (!FAtLineStart)
      FRtf.Paragraph();
    return FRtf.Finish();
  }

private:
  void ReadText()
  {
    const int end = FHtml.indexOf(QLatin1Char('<'), FPos);
    // If no further "<" follows, the rest of the input is text.
    const QString raw = FHtml.mid(FPos, end < 0 ? -1 : end - FPos);
    FPos = end < 0 ? FHtml.size() : end;
    // Text inside a hidden element is consumed but not written.
    if (FSkipUntil.isEmpty())
      WriteText(DecodeText(raw));
  }

  QString DecodeText(const QString& ARaw) const
  {
    QString text;
    for (int i = 0; i < ARaw.size(); ++i) {
      // An entity needs a ";" within 10 characters of the "&". A farther or missing ";" leaves the
      // "&" as plain text.
      const int semicolon = ARaw.at(i) == QLatin1Char('&') ? ARaw.indexOf(QLatin1Char(';'), i) : -1;
      const QString decoded = (semicolon > i && semicolon - i <= 10) ? DecodeEntity(ARaw.mid(i + 1, semicolon - i - 1)) : QString();
      if (decoded.isEmpty()) {
        text += ARaw.at(i);
      } else {
        text += decoded;
        // Jumps to the ";", and the loop's ++i then moves past it.
        i = semicolon;
      }
    }
    return text;
  }

  // Blanks and line breaks collapse into one blank, none at the start of a line; <pre> keeps them.
  void WriteText(const QString& AText)
  {
    QString out;
    for (const QChar c : AText) {
      // Inside <pre>, "\n" flushes the text and writes a line break, and "\r" is dropped, so CRLF
      // gives one break.
      if (FPreDepth > 0 && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
        if (c == QLatin1Char('\n')) {
          FRtf.Text(out);
          out.clear();
          FRtf.LineBreak();
        }
      } else if (FPreDepth == 0 && c.isSpace() && c != QChar(0x00A0)) {
        if (!FAtLineStart && !FPendingBlank)
          FPendingBlank = true;
      } else {
        if (FPendingBlank)
          out += QLatin1Char(' ');
        FPendingBlank = false;
        FAtLineStart = false;
        out += c;
      }
    }
    FRtf.Text(out);
  }

  void ReadMarkup()
  {
    // A comment is skipped up to "-->", or to the end if it is unclosed, so any tags inside it are
    // ignored.
    if (FHtml.mid(FPos, 4) == QLatin1String("<!--")) {
      const int end = FHtml.indexOf(QLatin1String("-->"), FPos + 4);
      FPos = end < 0 ? FHtml.size() : end + 3;
      return;
    }
    const int end = FHtml.indexOf(QLatin1Char('>'), FPos);
    // An unclosed "<" takes the rest of the input as its tag.
    const QString tag = FHtml.mid(FPos + 1, end < 0 ? -1 : end - FPos - 1);
    FPos = end < 0 ? FHtml.size() : end + 1;
    const bool closing = tag.startsWith(QLatin1Char('/'));
    ApplyTag(TagName(closing ? tag.mid(1) : tag), closing);
  }

  static QString TagName(const QString& ATag)
  {
    int n = 0;
    // The name is the leading letters and digits, lowercased: "Br/" gives "br" and "h1 class=x"
    // gives "h1". "!DOCTYPE" gives an empty name, which matches no rule.
    while (n < ATag.size() && ATag.at(n).isLetterOrNumber())
      ++n;
    return ATag.left(n).toLower();
  }

  void ApplyTag(const QString& AName, bool AClosing)
  {
    static const QSet<QString> hidden = {QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("head"),
                                         QStringLiteral("title")};
    static const QSet<QString> blocks = {
      QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
      QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("ul"), QStringLiteral("ol"),
      QStringLiteral("table"), QStringLiteral("tr"), QStringLiteral("blockquote"), QStringLiteral("pre")};
    // While skipping, only a closing tag of the skipped name ends the skip. Nested tags of that
    // name are not counted, so the first one closes it.
    if (!FSkipUntil.isEmpty()) {
      if (AClosing && AName == FSkipUntil)
        FSkipUntil.clear();
      return;
    }
    if (!AClosing && hidden.contains(AName)) {
      FSkipUntil = AName;
    } else if (AName == QLatin1String("br")) {
      FRtf.LineBreak();
      StartLine();
    } else if (AName == QLatin1String("li") && !AClosing) {
      EndBlock();
      FRtf.Text(QStringLiteral("\u2022\t"));
    } else if (blocks.contains(AName)) {
      EndBlock();
      if (AName == QLatin1String("pre"))
        FPreDepth = qMax(0, FPreDepth + (AClosing ? -1 : 1));
    } else {
      ApplyStyle(AName, AClosing);
    }
  }

  void ApplyStyle(const QString& AName, bool AClosing)
  {
    if (AName == QLatin1String("b") || AName == QLatin1String("strong"))
      Toggle(FBold, AClosing, "b", "b0");
    else if (AName == QLatin1String("i") || AName == QLatin1String("em"))
      Toggle(FItalic, AClosing, "i", "i0");
    else if (AName == QLatin1String("u"))
      Toggle(FUnderline, AClosing, "ul", "ulnone");
  }

  // Nesting is counted so that <b><b>x</b>y</b> keeps y bold.
  void Toggle(int& ADepth, bool AClosing, const char* AOn, const char* AOff)
  {
    // Only the first opening writes the "on" control, and only the last matching close writes
    // "off". A close with no open is ignored.
    if (!AClosing && ADepth++ == 0)
      FRtf.Control(AOn);
    else if (AClosing && ADepth > 0 && --ADepth == 0)
      FRtf.Control(AOff);
  }

  // A block ends the line it is on; empty lines between blocks do not pile up.
  void EndBlock()
  {
    // Nothing is written when the writer is already at a line start, so "</p><p>" gives one
    // paragraph break, not two.
    if (!FAtLineStart)
      FRtf.Paragraph();
    StartLine();
  }

  void StartLine()
  {
    FAtLineStart = true;
    FPendingBlank = false;
  }

  const QString& FHtml;
  TRtfWriter FRtf;
  int FPos = 0;
  QString FSkipUntil;
  int FPreDepth = 0;
  int FBold = 0, FItalic = 0, FUnderline = 0;
  bool FAtLineStart = true;
  bool FPendingBlank = false;
};

}  // namespace

QString HTMLToRTF(const QString& AHtml, const QString& AFontName, int AFontSize)
{
  return THtmlRtfConverter(AHtml, AFontName, AFontSize).Convert();
}
