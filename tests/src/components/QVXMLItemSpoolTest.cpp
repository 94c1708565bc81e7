// The spool of writer steps: what is replayed is what the writer would have written directly.
#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLWriter.h"
#include "host/qvxml/XMLDataStore.h"
#include "src/components/QVXMLItemSpool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

namespace {

// Items with more distinct attribute names than the spool numbers, text and byte values, and one value
// larger than the spool's buffer.
void WriteItems(IQVXMLWriter* AWriter)
{
  // The 5000 items give 5000 distinct names, n0 to n4999, beside the shared name kind.
  for (int item = 0; item < 5000; ++item) {
    TXMLDataStore attributes;
    attributes.Add(QStringLiteral("n%1").arg(item), QString::number(item));
    // Seven kind values, each with a non-ASCII character, so text has to replay byte for byte.
    attributes.Add(QStringLiteral("kind"), QStringLiteral("k\u00e4%1").arg(item % 7));
    // A failing ASSERT ends only WriteItems; the caller's comparison of the output then shows the
    // difference.
    ASSERT_TRUE(AWriter->StartElement(QStringLiteral("i"), &attributes, qdeNone, qdeNone, qbhInline, 0));
    // Items 0, 1000, 2000, 3000 and 4000 get a memo in CDATA, and only item 0's memo is the large
    // byte value: 3 << 20 = 3,145,728 bytes of 'x'.
    if (item % 1000 == 0) {
      ASSERT_TRUE(AWriter->StartElement(QStringLiteral("memo"), nullptr, qdeNone, qdeNone, qbhInline, 65001));
      ASSERT_TRUE(AWriter->StartCData());
      ASSERT_TRUE(AWriter->Characters(item == 0 ? QVariant(QByteArray(3 << 20, 'x')) : QVariant(QStringLiteral("text"))));
      ASSERT_TRUE(AWriter->EndCData());
      ASSERT_TRUE(AWriter->EndElement(QStringLiteral("memo")));
    }
    ASSERT_TRUE(AWriter->EndElement(QStringLiteral("i")));
  }
}

// Writes the same document either straight to the writer or through a spool that is replayed
// inside the open part element, and returns the bytes so the two can be compared.
QByteArray Document(bool ASpooled, const QString& ATempFolder)
{
  QByteArray document;
  QBuffer out(&document);
  out.open(QIODevice::ReadWrite);
  IntfPtr<IDataStream> stream(NewInterfaced<TIODeviceDataStream>(&out));
  IntfPtr<TQVXMLWriter> writer(NewInterfaced<TQVXMLWriter>(stream.get(), false, nullptr));
  EXPECT_TRUE(writer->StartDocument(QStringLiteral("test")));
  EXPECT_TRUE(writer->StartElement(QStringLiteral("part"), nullptr, qdeNone, qdeNone, qbhInline, 0));
  if (ASpooled) {
    IntfPtr<TQVXMLItemSpool> spool(NewInterfaced<TQVXMLItemSpool>(writer.get(), ATempFolder));
    WriteItems(spool.get());
    EXPECT_TRUE(QDir(ATempFolder).isEmpty());  // the spool's file has no name from the start
    // Replay sends every recorded step to the writer; if it fails, the spool's error text is
    // printed.
    EXPECT_TRUE(spool->Replay()) << spool->Get_ErrorText().toStdString();
  } else {
    WriteItems(writer.get());
  }
  EXPECT_TRUE(writer->EndElement(QStringLiteral("part")));
  EXPECT_TRUE(writer->EndDocument());
  return document;
}

TEST(QVXMLItemSpool, ReplaysWhatTheWriterWouldHaveWritten)
{
  QTemporaryDir temp;
  const QByteArray direct = Document(false, temp.path());
  const QByteArray spooled = Document(true, temp.path());
  // The direct output holds the 3,145,728-byte value, so the comparison covers it.
  EXPECT_GT(direct.size(), 3 << 20);
  EXPECT_TRUE(direct == spooled);
}

TEST(QVXMLItemSpool, AFailingStepEndsTheReplayWithTheWritersError)
{
  QByteArray document;
  QBuffer out(&document);
  out.open(QIODevice::ReadWrite);
  IntfPtr<IDataStream> stream(NewInterfaced<TIODeviceDataStream>(&out));
  IntfPtr<TQVXMLWriter> writer(NewInterfaced<TQVXMLWriter>(stream.get(), false, nullptr));
  ASSERT_TRUE(writer->StartDocument(QStringLiteral("test")));
  IntfPtr<TQVXMLItemSpool> spool(NewInterfaced<TQVXMLItemSpool>(writer.get()));
  // The spool records the invalid name "1bad" without complaint; the writer rejects it only on
  // replay.
  ASSERT_TRUE(spool->StartElement(QStringLiteral("1bad"), nullptr, qdeNone, qdeNone, qbhInline, 0));
  EXPECT_FALSE(spool->Replay());
  // Replay stops at the failing step and takes over the writer's error text.
  EXPECT_EQ(spool->Get_ErrorText(), writer->Get_ErrorText());
  EXPECT_FALSE(spool->Get_ErrorText().isEmpty());
  // With a folder that does not exist, the error is already set after construction, and a later
  // step fails.
  IntfPtr<TQVXMLItemSpool> nowhere(NewInterfaced<TQVXMLItemSpool>(writer.get(), QStringLiteral("/no/such/folder")));
  EXPECT_TRUE(nowhere->Get_ErrorText().startsWith(QStringLiteral("Cannot create a temporary file in '/no/such/folder'")));
  EXPECT_FALSE(nowhere->StartCData());
}

}  // namespace
