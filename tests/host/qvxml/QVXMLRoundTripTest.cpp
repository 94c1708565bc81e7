/*
 * Round-trip tests for the QVXML writer and reader. WriteDocument builds one part "p" that holds
 * one "p_item" element; the item's attributes come from a data store, and its children v0, v1, …
 * hold CDATA values in the encodings asked for. ReadEvents feeds the bytes to a TQVXMLReader whose
 * container has one recording handler, registered for "p". Each handler callback becomes one text
 * line. The tests compare those lines with the inputs, check how characters XML cannot carry are
 * handled, and check which names the writer refuses.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/QVXMLReader.h"
#include "host/qvxml/QVXMLWriter.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/qvxml/XMLValueTexts.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>

namespace {

// Result of WriteDocument: the bytes written so far and, when any writer call answered false, the
// writer's error text; an empty Error means every call in the chain succeeded.
struct Written {
  QByteArray Document;
  QString Error;
};

// Writes one part "p" with one item; AValues become value elements of the given encodings.
Written WriteDocument(const TXMLDataStore& AAttributes, const QList<QPair<TQVXMLDataEncoding, QByteArray>>& AValues)
{
  Written result;
  // The buffer writes into result.Document itself, so the caller gets the bytes through the
  // returned struct.
  QBuffer buffer(&result.Document);
  buffer.open(QIODevice::WriteOnly);
  IntfPtr<TQVXMLWriter> writer(NewInterfaced<TQVXMLWriter>(&buffer));
  // The calls are chained with &&, so the first false stops every later call; the document name
  // mixes a semicolon and a non-ASCII letter on purpose.
  bool ok = writer->StartDocument(QStringLiteral("Test;ä")) &&
            writer->StartElement(QStringLiteral("p"), nullptr, qdeNone, qdeNone, qbhInline, 0) &&
            writer->StartElement(QStringLiteral("p_item"), &AAttributes, qdeNone, qdeNone, qbhInline, 0);
  // Value elements are named by their index (v0, v1, …); the loop condition stops at the first
  // failed call.
  for (int i = 0; ok && i < AValues.size(); ++i) {
    const QString name = QStringLiteral("v%1").arg(i);
    ok = writer->StartElement(name, nullptr, AValues[i].first, qdeNone, qbhInline, 65001) && writer->StartCData() &&
         writer->Characters(AValues[i].second) && writer->EndCData() && writer->EndElement(name);
  }
  // The closing order mirrors the opening order: item, then part, then document.
  ok = ok && writer->EndElement(QStringLiteral("p_item")) && writer->EndElement(QStringLiteral("p")) &&
       writer->EndDocument();
  // The error text is read only on failure, so Error stays empty on success, which is what the
  // tests assert first.
  if (!ok)
    result.Error = writer->Get_ErrorText();
  return result;
}

// Reads ADocument through a container whose only handler serves part "p"; returns the recorded
// lines even when reading fails, and sets *AError to the reader's error text, or to an empty
// string on success.
QStringList ReadEvents(const QByteArray& ADocument, QString* AError = nullptr)
{
  IntfPtr<TTestPartHandlerContainer> container(NewInterfaced<TTestPartHandlerContainer>());
  container->Add(QStringLiteral("p"));
  // QBuffer wants a non-const pointer; opening it ReadOnly keeps the document unchanged.
  QBuffer buffer(const_cast<QByteArray*>(&ADocument));
  buffer.open(QIODevice::ReadOnly);
  TQVXMLReader reader(container.get());
  const bool ok = reader.Read(&buffer, QStringLiteral("doc"));
  if (AError)
    *AError = ok ? QString() : reader.ErrorText();
  return container->Events;
}

}  // namespace

// One document carries hard attribute text (quotes, &, <b>, accented letters, a euro sign, an
// emoji, CRLF, tab), both qint64 extremes, a float and a date-time, plus 256 bytes covering every
// byte value in Base64, compressed Base64 (50 copies) and hex.
TEST(QVXMLRoundTrip, WhatTheWriterWritesTheReaderReadsBackTheSame)
{
  const QLocale saved;
  // The German default locale uses a decimal comma, so the expected "amount=1234.5678" shows that
  // FloatToXMLStr ignores the default locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TXMLDataStore attributes;
  const QString tricky = QStringLiteral("say \"hi\" & 'bye' <b> äöü € 😀\r\nline2\ttab");
  attributes.Add(QStringLiteral("text"), tricky);
  attributes.Add(QStringLiteral("id"), QString::number(std::numeric_limits<qint64>::max()));
  attributes.Add(QStringLiteral("neg"), QString::number(std::numeric_limits<qint64>::min()));
  attributes.Add(QStringLiteral("amount"), FloatToXMLStr(1234.5678));
  attributes.Add(QStringLiteral("at"), DateTimeToXMLStr(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999)));
  QByteArray binary;
  for (int i = 0; i < 256; ++i)
    binary.append(char(i));
  // Appending "]]> end" places a CDATA end marker inside the CDATA text; events[2] expects the
  // value back unchanged.
  const QByteArray text = tricky.toUtf8() + "]]> end";
  const Written written = WriteDocument(
    attributes, {{qdeNone, text}, {qdeBase64, binary}, {qdeBase64Compressed, binary.repeated(50)}, {qdeHex, binary}});
  ASSERT_TRUE(written.Error.isEmpty()) << written.Error.toStdString();

  QString error;
  const QStringList events = ReadEvents(written.Document, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  // The assertions below read index 1 as the item and indices 2 to 5 as v0 to v3, in writing
  // order; the join shows every line if the count is off.
  ASSERT_EQ(events.size(), 9) << events.join('\n').toStdString();
  // "L1" and "L2" are the recorded Level values: the item sits at level 1 and its value elements
  // at level 2; the attributes come back in the order they were added.
  EXPECT_EQ(events[1], QStringLiteral("Item p_item L1 text=") + tricky + QStringLiteral(" id=9223372036854775807 "
                                                                                         "neg=-9223372036854775808 "
                                                                                         "amount=1234.5678 "
                                                                                         "at=2024-02-29T23:59:59.999"));
  EXPECT_EQ(events[2], QStringLiteral("Value v0 L2=") + QString::fromUtf8(text));
  // The expectation decodes the raw bytes as UTF-8, the same text form the event line holds for
  // the value.
  EXPECT_EQ(events[3], QStringLiteral("Value v1 L2=") + QString::fromUtf8(binary));
  EXPECT_EQ(events[4], QStringLiteral("Value v2 L2=") + QString::fromUtf8(binary.repeated(50)));
  EXPECT_EQ(events[5], QStringLiteral("Value v3 L2=") + QString::fromUtf8(binary));
  // Checks the date-time parser on its own, without going through the document.
  EXPECT_EQ(XMLStrToDateTime(QStringLiteral("2024-02-29T23:59:59.999")), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
  QLocale::setDefault(saved);
}

// Control characters in an attribute and in a plain value must still produce a document the reader
// accepts.
TEST(QVXMLRoundTrip, CharactersXMLCannotCarryNeverMakeAnIllFormedDocument)
{
  TXMLDataStore attributes;
  // \x01 and \x0b are not allowed as XML 1.0 characters.
  attributes.Add(QStringLiteral("text"), QStringLiteral("a\x01z\x0b"));
  // The explicit length makes the QByteArray take exactly the first 12 bytes of the literal,
  // including the BEL byte \x07.
  const QByteArray control("bell\x07 and nul", 12);
  const Written written = WriteDocument(attributes, {{qdeNone, control}});
  ASSERT_TRUE(written.Error.isEmpty()) << written.Error.toStdString();
  QString error;
  const QStringList events = ReadEvents(written.Document, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  // Attributes get U+FFFD; a plain value element switches to Base64 and keeps its bytes.
  EXPECT_EQ(events[1], QStringLiteral("Item p_item L1 text=a\uFFFDz\uFFFD"));
  EXPECT_EQ(events[2], QStringLiteral("Value v0 L2=") + QString::fromUtf8(control));
  // The switch to another encoding shows up in the raw output as the reserved encoding attribute
  // with value "1" on the value element.
  EXPECT_TRUE(written.Document.contains("qvxml_encoding=\"1\""));
}

// Each case must fail at the first StartElement: "1bad" starts with a digit, "a b" holds a space,
// and "qvxml_encoding" is the writer's own attribute name.
TEST(QVXMLRoundTrip, TheWriterRefusesWhatWouldBreakTheDocument)
{
  struct Case {
    const char* name;
    const char* attribute;
    const char* expected;
  };
  const Case cases[] = {
    {"1bad", "a", "not a valid element name"},
    {"ok", "a b", "not a valid attribute name"},
    {"ok", "qvxml_encoding", "reserved"},
  };
  for (const Case& c : cases) {
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    IntfPtr<TQVXMLWriter> writer(NewInterfaced<TQVXMLWriter>(&buffer));
    TXMLDataStore attributes;
    attributes.Add(QString::fromLatin1(c.attribute), QStringLiteral("x"));
    // An empty document name is accepted.
    EXPECT_TRUE(writer->StartDocument(QString()));
    EXPECT_FALSE(writer->StartElement(QString::fromLatin1(c.name), &attributes, qdeNone, qdeNone, qbhInline, 0));
    EXPECT_TRUE(writer->Get_ErrorText().contains(QString::fromLatin1(c.expected))) << writer->Get_ErrorText().toStdString();
    EXPECT_FALSE(writer->EndDocument());  // every step after the first failure answers false
  }
}
