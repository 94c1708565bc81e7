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

// A literal with the NUL bytes it holds.
template <size_t N>
QByteArray Bytes(const char (&AText)[N])
{
  return QByteArray(AText, N - 1);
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
    EXPECT_EQ(E.Message(), QStringLiteral("The file 'in.xml' has an element with more than 1000 attributes at line 2"));
  }
}

// Attributes and texts count toward the element limit: a record of few elements with many attributes or
// texts takes as much memory as one of many elements.
TEST(XMLDocument, AttributesAndTextsCountTowardTheLimit)
{
  TXMLDocumentLimits limits;
  limits.MaxElements = 10;
  const struct {
    const char* Case;
    QByteArray Text;
    bool Refused;
  } cases[] = {
    {"ten elements", "<r><a/><a/><a/><a/><a/><a/><a/><a/><a/></r>", false},
    {"four elements with an attribute and a text each", "<r><a x='1'>t</a><a x='1'>t</a><a x='1'>t</a></r>", false},
    {"one element with ten attributes", "<r a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8' i='9' j='0'/>", true},
    {"four elements with texts", "<r>t<a>t</a><a>t</a><a>t</a><a>t</a>t</r>", true},
    {"white space is no text", "<r> <a/>\n <a/>\n <a/> <a/> <a/> <a/> <a/> <a/> <a/> </r>", false},
  };
  for (const auto& c : cases) {
    QByteArray text = c.Text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    bool refused = false;
    try {
      LoadXMLDocument(&buffer, QStringLiteral("in.xml"), limits);
    } catch (const EQVUserMessageException& E) {
      refused = true;
      EXPECT_EQ(E.Message().toStdString(),
                "The file 'in.xml' holds more than the 10 elements allowed for one file (attributes and texts count as elements)");
    }
    EXPECT_EQ(refused, c.Refused) << c.Case;
  }
}

// What a document holds at once is bounded by its input's size while it is read: dense markup, a few bytes
// an element, is refused long before the element limit, where a DOM of it took 80 times the file; records
// that leave the document as they are read (contracts) are not held at once and pass.
TEST(XMLDocument, WhatADocumentHoldsAtOnceIsBoundedByItsSize)
{
  EXPECT_EQ(MaxHeldXMLNodes(0), MinHeldXMLBytes / XMLDOMNodeBytes);
  EXPECT_EQ(MaxHeldXMLNodes(qint64(100) << 20), HeldXMLBytesPerInputByte * (qint64(100) << 20) / XMLDOMNodeBytes);
  const qint64 held = MaxHeldXMLNodes(0);
  // Children of three nodes each (element, attribute, text): just over the bound, the file far under the
  // element limit and the size limit.
  QByteArray dense = "<r><c>";
  for (qint64 i = 0; i < held / 3 + 1; ++i)
    dense += "<x a='1'>t</x>";
  dense += "</c></r>";
  QByteArray records = "<r>";
  for (qint64 i = 0; i < held / 3 + 1; ++i)
    records += "<c><x a='1'>t</x></c>";
  records += "</r>";
  const struct {
    const char* Case;
    QByteArray& Text;
    bool Refused;
  } cases[] = {{"one record of dense markup", dense, true}, {"the same markup in records of its own", records, false}};
  for (const auto& c : cases) {
    QBuffer buffer(&c.Text);
    buffer.open(QIODevice::ReadOnly);
    TXMLRecordStream stream;
    stream.Names = {QStringLiteral("c")};
    stream.OnElement = [](QDomElement&) { return true; };
    bool refused = false;
    try {
      LoadXMLDocument(&buffer, QStringLiteral("in.xml"), {}, nullptr, &stream);
    } catch (const EQVUserMessageException& E) {
      refused = true;
      EXPECT_EQ(E.Message().toStdString(), QStringLiteral("The file 'in.xml' holds more than %1 elements in one record (c) (attributes and "
                                                          "texts count as elements): too many for a file of its size to be read")
                                               .arg(held)
                                               .toStdString());
    }
    EXPECT_EQ(refused, c.Refused) << c.Case;
  }
}

// A NUL byte, and a byte that is no UTF-8 in a document in UTF-8, are refused at their own line, also far
// into a file, where the reader decodes in blocks; a document in another encoding keeps its bytes.
TEST(XMLDocument, ABadByteIsRefusedAtItsOwnLine)
{
  QByteArray filler;
  for (int i = 0; i < 2000; ++i)
    filler += "<a>line " + QByteArray::number(i) + "</a>\n";
  const struct {
    const char* Case;
    QByteArray Text;
    const char* Error;
  } cases[] = {
    {"a NUL byte", Bytes("<r>\n<a>x</a>\n<a>\0</a></r>"), "a NUL byte at line 3"},
    {"Latin-1 in UTF-8", "<r>\n<a>x</a>\n<a>Gr\xFC\xDF" "e</a></r>", "a byte that is not UTF-8 (0xFC) at line 3"},
    {"far into the file", "<r>\n" + filler + "<a>\xE4</a>\n" + filler + "</r>", "a byte that is not UTF-8 (0xE4) at line 2002"},
    {"an overlong form", "<r>\xC0\x80</r>", "a byte that is not UTF-8 (0xC0) at line 1"},
    {"a sequence broken off at a line end", "<r>\xE2\x82\n</r>", "a byte that is not UTF-8 (0xE2) at line 1"},
    {"a sequence broken off at the end", "<r/>\xE2", "a UTF-8 sequence that breaks off at the end at line 1"},
    {"declared UTF-8", "<?xml version='1.0' encoding='utf-8'?>\n<r>\xFF</r>", "a byte that is not UTF-8 (0xFF) at line 2"},
    {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>Gr\xFC\xDF" "e</r>", nullptr},
    {"a NUL byte in ISO-8859-1", Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n\0</r>"), "a NUL byte at line 3"},
    {"UTF-8", "<r>Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80</r>", nullptr},
  };
  for (const auto& c : cases) {
    QString error;
    try {
      Load(c.Text);
    } catch (const Exception& E) {
      error = E.Message();
    }
    EXPECT_EQ(error.toStdString(), c.Error ? "The file 'in.xml' has " + std::string(c.Error) : std::string()) << c.Case;
  }
  EXPECT_EQ(Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Gr\xFC\xDF" "e</r>").documentElement().text(), QStringLiteral("Grüße"));
  // UTF-16 (here with a byte order mark) has NUL bytes of its own.
  const QString text = QStringLiteral("<r>Grüße</r>");
  QByteArray wide("\xFF\xFE");
  wide.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  EXPECT_EQ(Load(wide).documentElement().text(), QStringLiteral("Grüße"));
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
  limits.MaxElements = 16;  // the root, the head with its text, a kept record and the record read: 1 + 3 + 6 + 6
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
