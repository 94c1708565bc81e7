/*
 * Exercises the dataset conversion helpers through GoogleTest: ISO 8601 date parsing, RTF built
 * from plain text or HTML and read back as text, decoding of source values stored raw, as Base64,
 * compressed or hex, with size limits, and creation of unique files in a folder. Most checks pass
 * a value through a pair of functions, such as TextToRTF then RTFToText, so each side is checked
 * by the other. Bad input is expected to show up either as a false result or as a thrown
 * Exception, depending on the function.
 */
#include "host/dataset/ISO8601.h"
#include "host/dataset/RtfConversions.h"
#include "host/dataset/SourceValueDecoding.h"
#include "host/dataset/UniqueFileName.h"
#include "host/rtl/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// One parsing case: the input text, whether it should parse, and the expected date and time parts;
// invalid rows leave the parts at zero.
struct TIsoCase {
  const char* Text;
  bool Valid;
  int Year, Month, Day, Hour, Minute, Second, MSec;
};

// GoogleTest uses this overload to show a case in failure messages, so only the quoted input text
// is printed.
void PrintTo(const TIsoCase& ACase, std::ostream* AOut)
{
  *AOut << '"' << ACase.Text << '"';
}

class ISO8601Cases : public ::testing::TestWithParam<TIsoCase>
{
};

TEST_P(ISO8601Cases, ReadsTheFormsOfTheStandard)
{
  const TIsoCase& c = GetParam();
  TDateTime value = 0;
  // ASSERT rather than EXPECT, so a wrong validity verdict stops the case before the date
  // comparison runs on an unparsed value.
  ASSERT_EQ(TryISO8601ToDate(QString::fromLatin1(c.Text), value), c.Valid) << c.Text;
  if (c.Valid) {
    // Both sides are rendered with DateTimeToSqlText, so the check compares rendered text instead
    // of raw floating values.
    EXPECT_EQ(DateTimeToSqlText(value), DateTimeToSqlText(EncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.MSec)))
        << c.Text;
  }
}

// Worked values: "2024-060" is 31 January days plus 29, so 29 February; in 2024 week 1 starts
// Monday 1 January, so W09 starts 26 February and day 4 is the 29th; "2021W011" is Monday 4
// January; ",25" of a second gives 250 ms; "+02:00" moves 13:45 back to 11:45; "-0130" moves 00:30
// on to 02:00; "24:00" rolls over into the next day.
INSTANTIATE_TEST_SUITE_P(Forms, ISO8601Cases, ::testing::Values(
  TIsoCase{"2024-02-29", true, 2024, 2, 29, 0, 0, 0, 0},
  TIsoCase{"20240229", true, 2024, 2, 29, 0, 0, 0, 0},
  TIsoCase{"2024-03", true, 2024, 3, 1, 0, 0, 0, 0},
  TIsoCase{"2024-060", true, 2024, 2, 29, 0, 0, 0, 0},             // ordinal day
  TIsoCase{"2024-W09-4", true, 2024, 2, 29, 0, 0, 0, 0},           // week date
  TIsoCase{"2021W011", true, 2021, 1, 4, 0, 0, 0, 0},
  TIsoCase{"2024-02-29T13:45:30", true, 2024, 2, 29, 13, 45, 30, 0},
  TIsoCase{"2024-02-29 13:45", true, 2024, 2, 29, 13, 45, 0, 0},
  TIsoCase{"20240229T134530,25", true, 2024, 2, 29, 13, 45, 30, 250},
  TIsoCase{"2024-02-29T13.5", true, 2024, 2, 29, 13, 30, 0, 0},     // a fraction of the hour
  TIsoCase{"2024-02-29T13:45:30Z", true, 2024, 2, 29, 13, 45, 30, 0},
  TIsoCase{"2024-02-29T13:45:30+02:00", true, 2024, 2, 29, 11, 45, 30, 0},  // to UTC
  TIsoCase{"2024-02-29T00:30-0130", true, 2024, 2, 29, 2, 0, 0, 0},
  TIsoCase{"2024-02-29T24:00", true, 2024, 3, 1, 0, 0, 0, 0},
  TIsoCase{"2023-02-29", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"2024-2-29", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"2024-02-29T25:00", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"2024-02-29T24:01", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"2024-W54", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"29.02.2024", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"2024-02-29x", false, 0, 0, 0, 0, 0, 0, 0},
  TIsoCase{"", false, 0, 0, 0, 0, 0, 0, 0}));

TEST(ISO8601, DefaultForTextThatIsNoDate)
{
  EXPECT_EQ(ISO8601ToDate(QStringLiteral("soon"), MinDateTime), MinDateTime);
  // Surrounding spaces are accepted, and this date maps to 0, which is distinct from the
  // MinDateTime default.
  EXPECT_EQ(ISO8601ToDate(QStringLiteral(" 1899-12-30 "), MinDateTime), 0.0);
}

TEST(RtfConversions, PlainTextSurvivesTheRoundTrip)
{
  const QStringList texts = {QString(), QStringLiteral("one line"), QStringLiteral("a\r\nb"), QStringLiteral("a\r\n"),
                             QStringLiteral("\r\n\r\nx"), QStringLiteral("tab\there {braces} \\slash"),
                             QStringLiteral("Grüße € 漢字 😀")};
  for (const QString& text : texts) {
    const QString rtf = TextToRTF(text, QStringLiteral("Arial"), 10);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1"))) << rtf.toStdString();
    EXPECT_EQ(RTFToText(rtf), text) << rtf.toStdString();
  }
  // Bare LF and bare CR are both treated as a line break, producing the same RTF as CRLF.
  EXPECT_EQ(TextToRTF(QStringLiteral("a\nb\rc"), QStringLiteral("Arial"), 10),
            TextToRTF(QStringLiteral("a\r\nb\r\nc"), QStringLiteral("Arial"), 10));
}

TEST(RtfConversions, TextToRtfCarriesFontAndSize)
{
  // Braces in the font name are dropped, and the size is written in half points, so 12 becomes
  // fs24.
  const QString rtf = TextToRTF(QString(), QStringLiteral("Courier {New}"), 12);
  EXPECT_TRUE(rtf.contains(QStringLiteral("{\\f0\\fnil\\fcharset0 Courier New;}"))) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains(QStringLiteral("\\fs24"))) << rtf.toStdString();
  EXPECT_TRUE(rtf.endsWith(QStringLiteral("\\par\r\n}")));
}

TEST(RtfConversions, RtfFromOtherWritersReadsAsText)
{
  const struct {
    const char* Rtf;
    const char* Text;
  } cases[] = {
    {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Editor 1.0;}"
     "\\pard\\f0\\fs20 M\\'fcller\\par\r\nzweite \\b Zeile\\b0\\par\r\n}",
     "Müller\r\nzweite Zeile"},
    {"{\\rtf1\\uc1 caf\\u233?\\line \\'80 \\emdash  x}", "café\r\n€ — x"},
    {"{\\rtf1\\uc2 a\\u8364\\'80\\'80b}", "a€b"},                     // two fall-back bytes skipped
    {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
    {"{\\rtf1 \\{\\}\\\\ \\~x\\-y}", "{}\\ \xc2\xa0xy"},
    {"{\\rtf1 unclosed {\\b group", "unclosed group"},
    {"not rtf at all", "not rtf at all"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RTFToText(QString::fromUtf8(c.Rtf)), QString::fromUtf8(c.Text)) << c.Rtf;
}

TEST(RtfConversions, HtmlBecomesRtfWithParagraphsAndStyles)
{
  const struct {
    const char* Html;
    const char* Text;
  } cases[] = {
    {"<p>Erste   Zeile</p>\n<p>Zweite<br>Dritte</p>", "Erste Zeile\r\nZweite\r\nDritte"},
    {"<html><head><title>x</title><style>p{}</style></head><body>A &amp; B &lt;&#8364;&#x41;&nbsp;</body></html>",
     "A & B <€A\xc2\xa0"},
    {"<ul><li>eins</li><li>zwei</li></ul>", "\xe2\x80\xa2\teins\r\n\xe2\x80\xa2\tzwei"},
    {"<script>alert('x')</script>ok<!-- gone -->", "ok"},
    {"<pre>a  b\nc</pre>", "a  b\r\nc"},
    {"", ""},
    {"Fish &chips; <b unclosed", "Fish &chips;"},
  };
  for (const auto& c : cases) {
    const QString rtf = HTMLToRTF(QString::fromUtf8(c.Html), QStringLiteral("Arial"), 10);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1"))) << c.Html;
    EXPECT_EQ(RTFToText(rtf), QString::fromUtf8(c.Text)) << c.Html << "\n" << rtf.toStdString();
  }
  // Nested bold produces no second start or end code, so only the outer b ends with b0.
  const QString styled = HTMLToRTF(QStringLiteral("<b>fett <b>x</b> y</b> <i>k</i><u>u</u>"), QStringLiteral("Arial"), 10);
  EXPECT_TRUE(styled.contains(QStringLiteral("\\b fett x y\\b0 \\i  k\\i0 \\ul u\\ulnone "))) << styled.toStdString();
}

TEST(SourceValueDecoding, DecodesTheThreeEncodingsAndRefusesBadData)
{
  // The length is passed explicitly because the data holds a zero byte.
  const QByteArray data("\x00\x01binary\xff", 9);
  EXPECT_EQ(DecodeSourceValue(data, 0), data);
  EXPECT_EQ(DecodeSourceValue(data.toBase64(), 1), data);
  // Whitespace inserted into Base64 text is ignored.
  EXPECT_EQ(DecodeSourceValue(data.toBase64().insert(4, "\r\n "), 1), data);
  EXPECT_EQ(DecodeSourceValue(qCompress(data).toBase64(), 2), data);
  EXPECT_EQ(DecodeSourceValue(qCompress(QByteArray()).toBase64(), 2), QByteArray());
  EXPECT_EQ(DecodeSourceValue(data.toHex().toUpper(), 3), data);
  // An unknown encoding number returns the bytes as given.
  EXPECT_EQ(DecodeSourceValue("raw", 7), QByteArray("raw"));

  QByteArray bomb(4, '\0');
  // This overwrites the 4-byte big-endian size header that qCompress places before its data,
  // announcing 1 GiB in front of data that is not a valid stream, which must throw.
  qToBigEndian<quint32>(1u << 30, bomb.data());
  bomb += QByteArray("garbage");
  const struct {
    QByteArray Data;
    int Encoding;
  } bad[] = {{"no base64!", 1}, {"AAAA", 2}, {bomb.toBase64(), 2}, {"abc", 3}, {"zz", 3}};
  for (const auto& c : bad)
    EXPECT_THROW(DecodeSourceValue(c.Data, c.Encoding), Exception) << c.Data.toStdString();

  // Unpacking stops at the announced size (a stream of 16 MiB announcing 1 KiB) and at the maximum given.
  QByteArray lying = qCompress(QByteArray(16 << 20, 'x'));
  // The header is rewritten to announce 1024 bytes while the stream really unpacks to 16 MiB, so
  // decoding has to stop at the announced size.
  qToBigEndian<quint32>(1024, lying.data());
  const struct {
    QByteArray Packed;
    qint64 Max;
    const char* Error;
  } limits[] = {
    {lying, 1 << 20, "The compressed source value unpacks to more than the 1024 bytes it announces"},
    {qCompress(QByteArray(2048, 'x')), 1024, "The compressed source value announces 2048 bytes, more than the 1024 allowed"},
  };
  for (const auto& c : limits) {
    try {
      DecodeSourceValue(c.Packed.toBase64(), 2, c.Max);
      ADD_FAILURE() << c.Error;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message().toStdString(), c.Error);
    }
  }
  // A value of exactly the maximum is accepted, so the limit is inclusive.
  EXPECT_EQ(DecodeSourceValue(qCompress(QByteArray(1024, 'x')).toBase64(), 2, 1024), QByteArray(1024, 'x'));
}

TEST(UniqueFileName, NewFilesStayInTheirFolderUnderDistinctNames)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString first = CreateUniqueFile(dir.path());
  // Even a suffix that climbs out with ".." has to yield a file inside the given folder.
  const QString second = CreateUniqueFile(dir.path(), QStringLiteral("/../escape.bin"));
  EXPECT_NE(first, second);
  for (const QString& name : {first, second}) {
    EXPECT_TRUE(QFileInfo::exists(name));
    EXPECT_EQ(QFileInfo(name).absoluteDir(), QDir(dir.path())) << name.toStdString();
  }
  // Without a suffix the name ends in ".tmp".
  EXPECT_TRUE(first.endsWith(QStringLiteral(".tmp")));
  EXPECT_THROW(CreateUniqueFile(dir.filePath(QStringLiteral("missing"))), Exception);
}

}  // namespace
