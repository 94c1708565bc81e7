// XML documents of file-set datasets: reading without DTDs or entities, and the node path subset.
#include "host/dataset/FileNameList.h"
#include "host/dataset/MimeTypeExtension.h"
#include "host/dataset/XMLDocument.h"
#include "host/dataset/XMLNodePath.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

QDomDocument Load(const QByteArray& AText)
{
  QByteArray text = AText;
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  return LoadXMLDocument(&buffer, QStringLiteral("in.xml"));
}

QString Error(const QByteArray& AText)
{
  try {
    Load(AText);
  } catch (const EXMLDocumentError& E) {
    return E.Message();
  }
  return QStringLiteral("no error");
}

TEST(XMLDocument, RefusesDTDsEntitiesAndDeepNesting)
{
  QByteArray deep;
  for (int i = 0; i <= MaxXMLDocumentDepth; ++i)
    deep += "<a>";
  const struct {
    QByteArray Text;
    const char* Error;
  } cases[] = {
    {"<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>", "in.xml:1:56: a DOCTYPE is not allowed"},
    {"<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>", "in.xml:1:40: a DOCTYPE is not allowed"},
    {"<r>\n &x;</r>", "in.xml:2:4: "},
    {deep, "in.xml:1:771: elements are nested deeper than 256 levels"},
    {"<r><a></r>", "in.xml:1:10: "},
    {"", "in.xml:1:0: Premature end of document."},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(Error(c.Text).startsWith(QString::fromLatin1(c.Error))) << c.Error << " / " << Error(c.Text).toStdString();
  // The five predefined entities and character references are plain text.
  EXPECT_EQ(Load("<r a=\"&quot;&lt;\">&amp;&#65;<![CDATA[<x>]]></r>").documentElement().text(), QStringLiteral("&A<x>"));
}

// An element's attributes are bounded before the reader sees them all (its checks grow with their square);
// "=" in quoted values, comments, CDATA and processing instructions is no attribute.
TEST(XMLDocument, BoundsTheAttributesOfAnElement)
{
  const auto element = [](int ACount) {
    QByteArray text = "<?pi a=1 b=2?><!-- c=3 --><r>\n<e";
    for (int i = 0; i < ACount; ++i)
      text += " a" + QByteArray::number(i) + "=\"x=y\"";
    return text + "/><![CDATA[<e z=1>]]></r>";
  };
  EXPECT_EQ(Load(element(MaxXMLAttributesPerElement)).documentElement().firstChildElement().attributes().count(), MaxXMLAttributesPerElement);
  try {
    Load(element(200000));
    ADD_FAILURE() << "200,000 attributes";
  } catch (const EQVUserMessageException& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("The file 'in.xml' has an element with more than 1000 attributes (line 2)"));
  }
}

// Read by records, the document holds one record at a time: the element limit counts what it holds, a
// record refused by the reader stays, and a node's place in the whole file is found again for its line.
TEST(XMLDocument, ReadByRecordsHoldsOneRecordAtATime)
{
  QByteArray text = "<r>\n<head><v>1</v></head>\n";
  for (int i = 0; i < 50; ++i)
    text += "<c n=\"" + QByteArray::number(i) + "\">\n<a>x</a>\n<b>y</b>\n</c>\n";
  text += "<tail/></r>\n";
  TXMLDocumentLimits limits;
  limits.MaxElements = 10;
  QBuffer whole(&text);
  whole.open(QIODevice::ReadOnly);
  EXPECT_THROW(LoadXMLDocument(&whole, QStringLiteral("in.xml"), limits), EQVUserMessageException);

  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  TXMLRecordStream records;
  records.Names = {QStringLiteral("c")};
  std::vector<int> lines;
  QStringList seen;
  QList<int> bLines;
  records.OnElement = [&](QDomElement& ARecord) {
    const QString n = ARecord.attribute(QStringLiteral("n"));
    seen << n;
    EXPECT_EQ(ARecord.ownerDocument().documentElement().firstChildElement(QStringLiteral("head")).text(), QStringLiteral("1"));
    const int index = XMLElementIndex(ARecord.firstChildElement(QStringLiteral("b")), records.Removed);
    bLines << (index >= 0 && index < int(lines.size()) ? lines[index] : -1);
    return n != QLatin1String("7");  // the eighth record stays
  };
  const QDomDocument document = LoadXMLDocument(&buffer, QStringLiteral("in.xml"), limits, &lines, &records);
  ASSERT_EQ(seen.size(), 50);
  EXPECT_EQ(seen.last(), QStringLiteral("49"));
  // Record i starts on line 3 + 4i; its <b> is two lines further.
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(bLines[i], 5 + 4 * i) << i;
  QStringList left;
  for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
    left << child.tagName() + child.attribute(QStringLiteral("n"));
  EXPECT_EQ(left, (QStringList{"head", "c7", "tail"}));
  // The kept record's and the tail's places count the records removed around them.
  EXPECT_EQ(lines[XMLElementIndex(document.documentElement().firstChildElement(QStringLiteral("tail")), records.Removed)], 203);
}

TEST(XMLNodePath, SelectsByTheSubsetOfPaths)
{
  const QDomDocument document = Load(
    "<root v=\"1\"><header><versionRec>5.3</versionRec><p><insurer><name>I</name></insurer></p></header>"
    "<list><s typeLine=\"01\"><t>a</t></s><s typeLine=\"02\"><t>b</t></s><s typeLine='02'><t>c</t></s></list></root>");
  const QDomElement root = document.documentElement();
  const QDomNode first = SelectXMLNode(root, QStringLiteral("list/s"));
  const struct {
    QDomNode Context;
    const char* Path;
    QStringList Texts;
  } cases[] = {
    {root, "header/versionRec", {"5.3"}},
    {root, "./header/versionRec", {"5.3"}},
    {root, ".//insurer", {"I"}},
    {root, "@v", {"1"}},
    {root, "@missing", {}},
    {root, "list/s[@typeLine=\"02\"]", {"b", "c"}},
    {root, "list/s[@typeLine=\"03\"]", {}},
    {first, "../s[@typeLine=\"02\"]/t", {"b", "c"}},
    {first, "..", {"abc"}},
    {root, "nothing/here", {}},
    {QDomNode(), "a", {}},
  };
  for (const auto& c : cases) {
    QStringList texts;
    for (const QDomNode& node : SelectXMLNodes(c.Context, QString::fromLatin1(c.Path)))
      texts << XMLNodeText(node);
    EXPECT_EQ(texts, c.Texts) << c.Path;
  }
  for (const char* bad : {"a//b", "@a/b", "a[x]", "a[@x=y]", "./"})
    EXPECT_THROW(SelectXMLNodes(root, QString::fromLatin1(bad)), Exception) << bad;
}

TEST(HostHelpers, FileListTestAndMimeTypeExtensions)
{
  EXPECT_FALSE(IsFileNameList(QStringLiteral("/a/b.xml")));
  EXPECT_FALSE(IsFileNameList(QStringLiteral("/a/b.xml\r\n\n  \n")));
  EXPECT_TRUE(IsFileNameList(QStringLiteral("/a/b.xml\n/a/c.xml")));
  EXPECT_EQ(FileNameListLines(QStringLiteral(" /a.xml \r\n\r\n/b.xml")), QStringList({"/a.xml", "/b.xml"}));
  EXPECT_EQ(MimeTypeToFileExtension(QStringLiteral("application/pdf")), QStringLiteral(".pdf"));
  EXPECT_EQ(MimeTypeToFileExtension(QStringLiteral("IMAGE/PNG")), QStringLiteral(".png"));
  EXPECT_EQ(MimeTypeToFileExtension(QStringLiteral("application/x-no-such-type")), QString());
}

}  // namespace
