// Record sets written as XML elements: the value text of each column type, the replacements on names
// and values, and the document a failure leaves behind.
#include "plugins/src/shared/_SAXRecordSetAttributes.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// Lets gtest print a failing QString as quoted text; QString sits in the global namespace, so
// gtest's lookup finds this overload.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class SAXRecordSetAttributesTest : public DbTest {
protected:
  // The xml_rows table used by every test here comes from this catalogue.
  QStringList Catalogues() const override { return {QStringLiteral("tests/plugins/shared/catalogues/xmlrows.json")}; }

  qint64 Insert(const QVariantMap& AValues) {
    TClientSQL sql(db(), QStringLiteral("xml_rows"), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Ordering by id makes FRecNo 0 the first inserted row and FRecNo 1 the second.
  std::unique_ptr<TQVRecordSet> Rows(const QStringList& AFields) {
    auto rs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("xml_rows"));
    rs->SetSelectFields(AFields);
    rs->AddOrder(QStringLiteral("id"));
    rs->Open();
    return rs;
  }
  // Writes the record set's rows as "row" elements below "root" and answers the document.
  QString Document(TQVCustomRecordSet* ARecordSet, const std::function<void(TQVXMLHandlerForRecordSet&)>& AMore = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TQVXMLHandlerForRecordSet handler;
    // With the fixture's German settings, decimals are written with a comma.
    handler.FormatSettings = FSettings;
    handler.Writer().SetDevice(&buffer);
    // Without indenting, the whole document sits on one line and can be compared with expected
    // strings.
    handler.Writer().Indent = false;
    handler.RootName = QStringLiteral("root");
    // The root has to be open before any append and is closed only after AMore, so whatever the
    // callback writes lands inside root.
    handler.StartRoot();
    if (ARecordSet)
      handler.AppendRecordSet(QStringLiteral("row"), ARecordSet);
    if (AMore)
      AMore(handler);
    handler.EndRoot();
    return QString::fromUtf8(buffer.data());
  }
  // Drops the XML declaration in front of "<root>" so tests compare only the elements; without a
  // root it answers the whole trimmed text.
  static QString Body(const QString& ADocument) {
    const int start = ADocument.indexOf(QLatin1String("<root>"));
    return (start < 0 ? ADocument : ADocument.mid(start)).trimmed();
  }

  TFormatSettings FSettings = TFormatSettings::German();
};

TEST_F(SAXRecordSetAttributesTest, ValueTextsByTypeUseTheHostSeparatorAndNoGrouping) {
  // 9000000000 does not fit in 32 bits and must come back whole; 1234567.125 is exact in binary,
  // so no rounding changes its text.
  Insert({{"refid", 9000000000LL}, {"qty", -42}, {"amount", 1234567.125}, {"active", true}, {"descr", "A & <b> \"c\""},
          {"valdate", 45292.0}, {"data", QByteArray("\x01z\xe9", 3)}});
  // Only amount, active and valdate are set, so qty and descr in the second row are null.
  Insert({{"amount", 0.1}, {"active", false}, {"valdate", 45292.5}});
  auto rs = Rows({"refid", "qty", "amount", "active", "descr", "valdate", "data"});
  struct Case {
    TFormatSettings Settings;
    QString First;
    QString Second;
  };
  // Each byte of the data column comes back as the character with the same code.
  const QString bytes = QStringLiteral("\x01z\u00e9");
  // The two settings differ only in the decimal separator; neither inserts a thousands separator,
  // so 1234567 stays ungrouped.
  for (const Case& c : {Case{TFormatSettings::German(), "1234567,125", "0,1"}, Case{TFormatSettings::English(), "1234567.125", "0.1"}}) {
    TSAXRecordSetAttributes attributes(rs.get(), {}, c.Settings);
    // Setting FRecNo picks the row explicitly instead of using the record set's current row.
    attributes.FRecNo = 0;
    EXPECT_EQ(attributes.GetValueByQName("refid"), "9000000000");
    EXPECT_EQ(attributes.GetValueByQName("qty"), "-42");
    EXPECT_EQ(attributes.GetValueByQName("amount"), c.First);
    // A true boolean is written as -1 and a false one as 0.
    EXPECT_EQ(attributes.GetValueByQName("active"), "-1");
    EXPECT_EQ(attributes.GetValueByQName("descr"), "A & <b> \"c\"");  // plain: the writer escapes it
    EXPECT_EQ(attributes.GetValueByQName("valdate"), "45292");         // a day at 0:00 has no fraction
    EXPECT_EQ(attributes.GetValueByQName("data"), bytes);
    attributes.FRecNo = 1;
    EXPECT_EQ(attributes.GetValueByQName("amount"), c.Second);
    EXPECT_EQ(attributes.GetValueByQName("active"), "0");
    // Half a day keeps its fraction and uses the separator of the settings in force.
    EXPECT_EQ(attributes.GetValueByQName("valdate"), c.Settings.DecimalSeparator == ',' ? "45292,5" : "45292.5");
    EXPECT_EQ(attributes.GetValueByQName("qty"), "");  // Null
    EXPECT_EQ(attributes.GetValueByQName("descr"), "");
  }
  // The current row when no row is set; positions and names as the record set has them.
  TSAXRecordSetAttributes current(rs.get(), {}, FSettings);
  // The row is moved after the attributes were built, and the value follows it, so the current row
  // is read on each call.
  rs->SetRecNo(1);
  EXPECT_EQ(current.GetValueByQName("amount"), "0,1");
  EXPECT_EQ(current.GetLength(), rs->FieldCount());
  EXPECT_EQ(current.GetIndexByQName("descr"), rs->IndexOfField("descr"));
  EXPECT_EQ(current.GetIndexByQName("nope"), -1);
  // A lookup through a namespace finds nothing, even for an existing column name.
  EXPECT_EQ(current.GetIndexByNS("", "descr"), -1);
  EXPECT_EQ(current.GetLocalName(0), "");
}

TEST_F(SAXRecordSetAttributesTest, DocumentEscapesOnceAndCarriesNoForbiddenCharacter) {
  // \x01 is not allowed in XML 1.0 text, so it is written as U+FFFD.
  Insert({{"descr", QStringLiteral("A & <b> \"c\" \x01")}});
  auto rs = Rows({"descr"});
  const QString doc = Document(rs.get());
  EXPECT_TRUE(doc.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))) << doc.toStdString();
  // Each special character is escaped exactly once: &amp; and not &amp;amp;.
  EXPECT_TRUE(doc.contains(QStringLiteral("descr=\"A &amp; &lt;b&gt; &quot;c&quot; \uFFFD\""))) << doc.toStdString();
  // Reading the whole document through QXmlStreamReader shows it is well formed.
  QXmlStreamReader reader(doc);
  while (!reader.atEnd())
    reader.readNext();
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST_F(SAXRecordSetAttributesTest, ReplacementsRenameAndRewriteWithoutRescanning) {
  // Matching ignores case and finds the text inside a longer word: "products" becomes "contracts".
  EXPECT_EQ(ApplyTextReplacements("nwm_products.pnumber", {"product=contract"}), "nwm_contracts.pnumber");
  EXPECT_EQ(ApplyTextReplacements("PRODUCT and Product", {"product=contract"}), "contract and contract");
  // The inserted text is not searched again, and the next line works on the result.
  EXPECT_EQ(ApplyTextReplacements("aa", {"a=aa"}), "aaaa");
  // The first line gives "nwm_contracts.prtypeid"; the second line then replaces that prefix with
  // nothing.
  EXPECT_EQ(ApplyTextReplacements("nwm_products.prtypeid", {"product=contract", "nwm_contracts.="}), "prtypeid");

  Insert({{"descr", "Product A"}});
  auto rs = Rows({"descr"});
  // A line added after a record set was appended reaches only record sets appended later.
  const QString doc = Body(Document(rs.get(), [&](TQVXMLHandlerForRecordSet& AHandler) {
    AHandler.GlobalReplacements() << QStringLiteral("product=contract") << QStringLiteral("descr=text");
    AHandler.AppendRecordSet(QStringLiteral("row"), rs.get());
  }));
  // id and rowversion are written although only descr was selected; "descr=text" renames the
  // attribute, and "Product" in the value becomes "contract".
  EXPECT_EQ(doc, "<root><row id=\"1\" descr=\"Product A\" rowversion=\"0\"/>"
                 "<row id=\"1\" text=\"contract A\" rowversion=\"0\"/></root>");
}

TEST_F(SAXRecordSetAttributesTest, ChildElementsAndStrings) {
  auto rs = Rows({"descr"});
  // The lines become attributes of the child element, so the empty table still gives count="0" on
  // part.
  TSAXStringsAttributes attributes({QStringLiteral("count=0")});
  const QString doc = Body(Document(nullptr, [&](TQVXMLHandlerForRecordSet& AHandler) {
    AHandler.AddChildRecordSet(QStringLiteral("part"), QStringLiteral("row"), rs.get(), &attributes);
    // Each string becomes an attribute named index plus its position; "b=c" is kept whole and the
    // empty string gives an empty attribute.
    AHandler.AddChildStrings(QStringLiteral("publisher"), QStringLiteral("index"), {"a", "b=c", ""});
    // An empty list gives a bare element with no attributes.
    AHandler.AddChildStrings(QStringLiteral("empty"), QStringLiteral("index"), {});
  }));
  EXPECT_EQ(doc, "<root><part count=\"0\"/><publisher index0=\"a\" index1=\"b=c\" index2=\"\"/><empty/></root>");
}

TEST_F(SAXRecordSetAttributesTest, AFailingChildIsClosedAndTheDocumentStaysWellFormed) {
  Insert({{"descr", "x"}});
  auto rs = Rows({"descr"});
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TQVXMLHandlerForRecordSet handler;
  handler.Writer().SetDevice(&buffer);
  handler.RootName = QStringLiteral("root");
  handler.StartRoot();
  // A replacement that makes an attribute name XML cannot carry fails the row before it is written.
  handler.GlobalReplacements() << QStringLiteral("descr=1bad");
  // The row fails before it is written, but the part element opened for it is still closed.
  EXPECT_THROW(handler.AddChildRecordSet(QStringLiteral("part"), QStringLiteral("row"), rs.get(), nullptr), Exception);
  handler.EndRoot();
  // Only root and part are opened and the reader finds no error, so the failure left no
  // half-written row.
  QXmlStreamReader reader(buffer.data());
  QStringList elements;
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement)
      elements << reader.name().toString();
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(elements, QStringList({"root", "part"}));
}

TEST(SAXDocumentWriterTest, AFileThatCannotBeWrittenIsNamed) {
  TSAXDocumentWriter writer;
  writer.SetFileName(QStringLiteral("/nonexistent-folder/x.xml"));
  try {
    // The folder does not exist, so opening the file fails and the message has to carry the file's
    // path.
    writer.StartDocument();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("/nonexistent-folder/x.xml"))) << e.Message().toStdString();
  }
}

}  // namespace
