/*
 * Feeds QVXML documents to TQVXMLReader from memory and checks what reaches the test part
 * handlers. The checks cover the order of nesting events, the collected post-process requests, and
 * the error text for missing handlers, refusals, malformed or oversized input and random
 * mutations. Read builds a fresh handler container for each call, so events never carry over
 * between reads. Error texts start with the document name given to Read, 'doc.qvxml', followed by
 * a line number where the test shows one.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/QVXMLReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// The sample holds an item with a qvxml_command, a plain-encoded CDATA value, a nested part, an
// empty part and a Base64-encoded post-process request, each with an event or result checked
// below. Its seventh line opens the nested part.
const char* const Document = R"(<?xml version="1.0" encoding="UTF-8"?>
<qvxmldata application="IGB2B;a.ini">
 <nwm_contractrecord count="2" source="x">
  <nwm_contractrecord_item qvxml_command="delete" importsource="IGB2B"/>
  <nwm_contractrecord_item no="1">
   <remark qvxml_encoding="0" qvxml_codepage="65001"><![CDATA[first]]></remark>
   <nwm_contractrecord_detail count="1">
    <nwm_contractrecord_detail_item d="a"/>
   </nwm_contractrecord_detail>
  </nwm_contractrecord_item>
 </nwm_contractrecord>
 <other count="0"/>
 <qvxmlpostprocess command="WriteINIFileValue" runtype="success" qvxml_encoding="1">YQ0KYg0K</qvxmlpostprocess>
</qvxmldata>
)";

struct ReadResult {
  bool Ok = false;
  QString Error;
  QStringList Events;
  QList<TQVXMLPostProcessRequest> Requests;
};

// Every named handler gets the same FailOn event, and an empty one refuses nothing. QBuffer reads
// through a pointer to data, so the copy must live until the read ends.
ReadResult Read(const QByteArray& ADocument, const QStringList& AHandlers, const QString& AFailOn = {},
                TQVXMLReadLimits ALimits = {})
{
  IntfPtr<TTestPartHandlerContainer> container(NewInterfaced<TTestPartHandlerContainer>());
  for (const QString& name : AHandlers)
    container->Add(name)->FailOn = AFailOn;
  QByteArray data = ADocument;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  TQVXMLReader reader(container.get(), ALimits);
  ReadResult result;
  result.Ok = reader.Read(&buffer, QStringLiteral("doc.qvxml"));
  result.Error = reader.ErrorText();
  result.Events = container->Events;
  // Requests are taken even after a failed read.
  result.Requests = reader.PostProcessRequests();
  return result;
}

}  // namespace

TEST(QVXMLReader, HandsEachPartToItsHandlerWithTheNestingEventsInOrder)
{
  const ReadResult result = Read(Document, {QStringLiteral("nwm_contractrecord"), QStringLiteral("other")});
  ASSERT_TRUE(result.Ok) << result.Error.toStdString();
  // The delete item is reported as a Command instead of an Item, and L counts the nesting depth
  // with the part at 0. Each handler gets its EndImport only after the whole document, here in the
  // order the handlers were added.
  const QStringList expected = {
    "BeginPart nwm_contractrecord L0 count=2 source=x",
    "Command nwm_contractrecord_item L1 qvxml_command=delete importsource=IGB2B",
    "EndItem nwm_contractrecord_item L1 qvxml_command=delete importsource=IGB2B",
    "Item nwm_contractrecord_item L1 no=1",
    "Value remark L2=first",
    "NestedPart nwm_contractrecord_detail L2 count=1",
    "Item nwm_contractrecord_detail_item L3 d=a",
    "EndItem nwm_contractrecord_detail_item L3 d=a",
    "EndNestedPart nwm_contractrecord_detail L2 count=1",
    "EndItem nwm_contractrecord_item L1 no=1",
    "EndPart nwm_contractrecord L0 count=2 source=x",
    "BeginPart other L0 count=0",
    "EndPart other L0 count=0",
    "EndImport nwm_contractrecord ok",
    "EndImport other ok",
  };
  EXPECT_EQ(result.Events, expected) << result.Events.join('\n').toStdString();
  ASSERT_EQ(result.Requests.size(), 1);
  EXPECT_EQ(result.Requests[0].Command, QStringLiteral("WriteINIFileValue"));
  // The Base64 body of the request reaches Lines as two lines.
  EXPECT_EQ(result.Requests[0].Lines, QStringList({"a", "b"}));
}

TEST(QVXMLReader, AMissingOrRefusingHandlerEndsTheImportWithItsPart)
{
  // Without a handler for 'other', reading stops at that part, and the handler that did run is
  // told the import failed.
  const ReadResult missing = Read(Document, {QStringLiteral("nwm_contractrecord")});
  EXPECT_FALSE(missing.Ok);
  EXPECT_TRUE(missing.Error.contains(QStringLiteral("no import handler for part 'other'"))) << missing.Error.toStdString();
  EXPECT_EQ(missing.Events.last(), QStringLiteral("EndImport nwm_contractrecord failed"));

  const ReadResult refused = Read(Document, {QStringLiteral("nwm_contractrecord"), QStringLiteral("other")},
                                  QStringLiteral("NestedPart"));
  EXPECT_FALSE(refused.Ok);
  EXPECT_TRUE(refused.Error.startsWith(QStringLiteral("doc.qvxml:7:")));
  EXPECT_TRUE(refused.Error.contains(QStringLiteral("part 'nwm_contractrecord': handler refused nwm_contractrecord_detail")))
    << refused.Error.toStdString();
}

TEST(QVXMLReader, GarbledInputsEndInAnErrorText)
{
  struct Case {
    const char* name;
    QByteArray input;
    const char* expected;
  };
  const QByteArray doc(Document);
  // Each loop pass adds two levels, so the document nests about 400 deep, far past the limit of
  // 64.
  QByteArray deep = "<qvxmldata><p>";
  for (int i = 0; i < 200; ++i)
    deep += "<i><n>";
  // The reader's check for repeated attributes grows with their square: 200,000 took minutes.
  QByteArray attributes = "<qvxmldata>\n<p>\n<i";
  for (int i = 0; i < 200000; ++i)
    attributes += " a" + QByteArray::number(i) + "=\"1\"";
  attributes += "/></p></qvxmldata>";
  // An empty expected text checks only that the error starts with 'doc.qvxml:'. The NUL case's
  // explicit length 42 keeps the NUL byte and everything after it.
  const Case cases[] = {
    {"truncated", doc.left(doc.size() / 2), "Premature end of document"},
    {"binary", QByteArray("\x00\xff\xfe\x01garbage", 11), ""},
    {"unclosed CDATA section", "<qvxmldata><p><i><v qvxml_encoding=\"0\"><![CDATA[abc</v></i></p></qvxmldata>", ""},
    {"DOCTYPE with entities",
     "<?xml version=\"1.0\"?><!DOCTYPE q [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><qvxmldata/>",
     "DOCTYPE is not allowed"},
    {"external entity", "<!DOCTYPE q SYSTEM \"file:///etc/passwd\"><qvxmldata/>", "DOCTYPE is not allowed"},
    {"undeclared entity", "<qvxmldata><p><i a=\"&x;\"/></p></qvxmldata>", ""},
    {"deep nesting", deep, "nested deeper than 64 levels"},
    {"wrong root", "<data/>", "the root element is 'data'"},
    {"text in an item", "<qvxmldata><p><i>text</i></p></qvxmldata>", "text outside a value element"},
    {"bad Base64", "<qvxmldata><p><i><v qvxml_encoding=\"1\">!!</v></i></p></qvxmldata>", "no valid Base64"},
    {"compressed size claim", "<qvxmldata><p><i><v qvxml_encoding=\"2\">f////w==</v></i></p></qvxmldata>",
     "no valid compressed data"},
    {"bad hex", "<qvxmldata><p><i><v qvxml_encoding=\"3\">abc</v></i></p></qvxmldata>", "no valid hexadecimal"},
    {"unknown encoding", "<qvxmldata><p><i><v qvxml_encoding=\"9\">x</v></i></p></qvxmldata>", "unknown encoding"},
    {"empty", "", "Premature end of document"},
    {"an element with 200,000 attributes", attributes, "doc.qvxml:3: an element with more than 1000 attributes"},
    {"a NUL byte", QByteArray("<qvxmldata>\n<p>\n<i a=\"\0\"/></p></qvxmldata>", 42), "doc.qvxml:3: a NUL byte"},
    {"a byte that is no UTF-8", "<qvxmldata>\n<p>\n<i a=\"\xE4\"/></p></qvxmldata>", "doc.qvxml:3: a byte that is not UTF-8 (0xE4)"},
  };
  for (const Case& c : cases) {
    // Handlers for 'p' and for the sample's first part exist, so only the input itself can fail a
    // case.
    const ReadResult result = Read(c.input, {QStringLiteral("p"), QStringLiteral("nwm_contractrecord")});
    EXPECT_FALSE(result.Ok) << c.name;
    EXPECT_TRUE(result.Error.startsWith(QStringLiteral("doc.qvxml:"))) << c.name << ": " << result.Error.toStdString();
    EXPECT_TRUE(result.Error.contains(QString::fromLatin1(c.expected))) << c.name << ": " << result.Error.toStdString();
  }
}

TEST(QVXMLReader, SizeLimitsHold)
{
  TQVXMLReadLimits limits;
  // A five-byte value is over the four-byte limit.
  limits.MaxValueBytes = 4;
  const ReadResult value = Read("<qvxmldata><p><i><v qvxml_encoding=\"0\">12345</v></i></p></qvxmldata>",
                                {QStringLiteral("p")}, {}, limits);
  EXPECT_TRUE(value.Error.contains(QStringLiteral("larger than 4 bytes"))) << value.Error.toStdString();
  // MaxValueBytes stays at 4 for this read, and the sample is far longer than 100 characters.
  limits.MaxDocumentChars = 100;
  const ReadResult document = Read(Document, {QStringLiteral("nwm_contractrecord")}, {}, limits);
  EXPECT_TRUE(document.Error.contains(QStringLiteral("larger than 100 characters"))) << document.Error.toStdString();
}

// A compressed value that unpacks to more than its first four bytes announce is refused before it
// outgrows the value limit (a small stream can unpack to gigabytes).
TEST(QVXMLReader, ACompressedValueUnpacksToNoMoreThanItAnnounces)
{
  // Eight MiB of zeros compresses to a small stream. qCompress keeps the expected unpacked size in
  // its first four bytes, big-endian, so writing 16 there makes the stream unpack to far more than
  // it claims and more than the 1 MiB value limit.
  QByteArray packed = qCompress(QByteArray(8 << 20, '\0'));
  qToBigEndian<quint32>(16, packed.data());
  TQVXMLReadLimits limits;
  limits.MaxValueBytes = 1 << 20;
  const ReadResult result = Read("<qvxmldata><p><i><v qvxml_encoding=\"2\">" + packed.toBase64() + "</v></i></p></qvxmldata>",
                                 {QStringLiteral("p")}, {}, limits);
  EXPECT_FALSE(result.Ok);
  EXPECT_TRUE(result.Error.contains(QStringLiteral("no valid compressed data"))) << result.Error.toStdString();
}

// Seeded mutations of a valid document: each read ends in success or an error text, never a crash or
// a hang. A fixed count keeps the run to about a second.
TEST(QVXMLReader, MutatedDocumentsNeverCrash)
{
  // A fixed seed makes every run try the same mutations, so a failure can be repeated.
  QRandomGenerator random(20240315);
  const QByteArray original(Document);
  // The pieces are markup characters, a DOCTYPE, an early root end, the compressed encoding, a
  // NUL, a byte that is not UTF-8 on its own, a character reference to zero and a CDATA opener.
  const QByteArray pieces[] = {"<", ">", "&", "\"", "]]>", "<!DOCTYPE x>", "</qvxmldata>", "qvxml_encoding=\"2\"",
                               QByteArray(1, '\0'), "\xc3", "&#0;", "<![CDATA["};
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    QByteArray mutated = original;
    // Each round applies one to four edits at a position from 0 to the current size: insert a
    // piece, remove up to 19 bytes, replace one byte when the position lies inside the data, or
    // truncate there.
    for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
      const int at = random.bounded(int(mutated.size()) + 1);
      switch (random.bounded(4)) {
      case 0:
        mutated.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
        break;
      case 1:
        mutated.remove(at, random.bounded(20));
        break;
      case 2:
        if (at < mutated.size())
          mutated[at] = char(random.bounded(256));
        break;
      default:
        mutated.truncate(at);
      }
    }
    const ReadResult result = Read(mutated, {QStringLiteral("nwm_contractrecord"), QStringLiteral("other")});
    // A failed read must still give an error text.
    if (!result.Ok) {
      ++failures;
      EXPECT_FALSE(result.Error.isEmpty());
    }
  }
  // At least one mutation must fail; otherwise the mutations never reached the error paths.
  EXPECT_GT(failures, 0);
}
