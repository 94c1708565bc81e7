/*
 * Records writer steps into an unlinked temporary file as a compact binary stream and later
 * replays them into the target writer. Each step is a tag byte followed by its fields. Ints are
 * four native-order bytes, and byte arrays and texts are a length followed by the raw bytes or
 * UTF-16 units. Steps collect in FBuffer, and Record writes the buffer out once it reaches
 * BufferSize. Replay flushes, rewinds, decodes each step with TSpoolReader and calls the target,
 * then truncates the file and clears the name tables so recording can start again. The first error
 * is kept in FErrorText, and every later step returns false.
 */
#include "src/components/QVXMLItemSpool.h"

#include "host/qvxml/XMLDataStore.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Tags start at 1, so a zero byte read back is no step and lands in ReplayStep's damaged-file
// branch.
enum TSpoolStep : quint8 {
  ssStartElement = 1,
  ssEndElement,
  ssStartCData,
  ssEndCData,
  ssBytes,
  ssText,
};

// This is both the flush threshold for FBuffer and the block size TSpoolReader reads: 1 MiB.
constexpr qsizetype BufferSize = 1 << 20;

}  // namespace

// Reads the spool back in blocks; a read past its end or a short read fails.
class TSpoolReader {
public:
  explicit TSpoolReader(QFile& AFile) : FFile(AFile) {}

  // True only when the current block is used up and a refill reads nothing. Since it refills as a
  // side effect, Replay calls it before each step's tag byte.
  bool AtEnd() { return FPos == FBuffer.size() && !Fill(); }
  quint8 Byte()
  {
    char c = 0;
    Take(&c, 1);
    return quint8(c);
  }
  quint32 Int()
  {
    quint32 value = 0;
    Take(&value, sizeof value);
    return value;
  }
  QByteArray Bytes()
  {
    // The length prefix counts bytes here, matching PutBytes.
    QByteArray value(qsizetype(Int()), Qt::Uninitialized);
    Take(value.data(), value.size());
    return value;
  }
  QString Text()
  {
    QString value(qsizetype(Int()), Qt::Uninitialized);
    // Text's length prefix counts QChars, so the byte count is twice that: a 5-character name
    // takes 10 bytes after its prefix.
    Take(value.data(), value.size() * qsizetype(sizeof(QChar)));
    return value;
  }
  bool Failed() const { return FFailed; }

private:
  bool Fill()
  {
    FBuffer.resize(BufferSize);
    const qint64 read = FFile.read(FBuffer.data(), BufferSize);
    // A read error (-1) is handled like end of file: the buffer is empty and the result is false.
    FBuffer.resize(read > 0 ? qsizetype(read) : 0);
    FPos = 0;
    return read > 0;
  }
  void Take(void* ATo, qsizetype ASize)
  {
    auto* to = static_cast<char*>(ATo);
    // Once a read has failed, later calls copy nothing, and Byte and Int return their zero start
    // values. This is why callers check Failed after reading.
    while (ASize > 0 && !FFailed) {
      if (FPos == FBuffer.size() && !Fill()) {
        FFailed = true;
        return;
      }
      // A value split between two blocks is copied in two rounds, one per block.
      const qsizetype n = std::min(ASize, FBuffer.size() - FPos);
      std::memcpy(to, FBuffer.constData() + FPos, size_t(n));
      FPos += n;
      to += n;
      ASize -= n;
    }
  }

  QFile& FFile;
  QByteArray FBuffer;
  qsizetype FPos = 0;
  bool FFailed = false;
};

TQVXMLItemSpool::TQVXMLItemSpool(IQVXMLWriter* ATarget, const QString& AFolder) : FTarget(ATarget)
{
  // The extra room above the threshold holds the step that pushes the buffer past BufferSize
  // before Record flushes it.
  FBuffer.reserve(BufferSize + 4096);
  const QString folder = AFolder.isEmpty() ? QDir::tempPath() : AFolder;
  QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("nwmspool-XXXXXX")));
  // mkostemp replaces XXXXXX inside name in place, which is why name is a writable QByteArray.
  // O_CLOEXEC keeps the handle out of child processes.
  const int handle = ::mkostemp(name.data(), O_CLOEXEC);
  // A spool that cannot get its file keeps the error in FErrorText, so every step it is given
  // later fails at once.
  if (handle < 0) {
    Fail(QStringLiteral("Cannot create a temporary file in '%1': %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  ::unlink(name.constData());  // only this handle reaches the file now
  // Unbuffered: FBuffer already gathers the writes, and Replay reads on the same handle right
  // after its last write.
  if (!FFile.open(handle, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    Fail(QStringLiteral("Cannot open the temporary file: %1").arg(FFile.errorString()));
  }
}

TQVXMLItemSpool::~TQVXMLItemSpool() = default;

bool TQVXMLItemSpool::GetInterface(const TGUID& AIID, void** AObj)
{
  return GetInterfaceOf<IQVXMLWriter>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

bool TQVXMLItemSpool::Fail(const QString& AText)
{
  // Only the first error is kept. For example, after a damaged tag, Replay's later Fail with the
  // target's text does not replace the spool's own message.
  if (FErrorText.isEmpty())
    FErrorText = AText;
  return false;
}

bool TQVXMLItemSpool::StartDocument(const QString&)
{
  // A document is started and ended on the target itself, so inside the spool both are errors.
  return Fail(QStringLiteral("QVXML spool: a document cannot start inside a part"));
}

bool TQVXMLItemSpool::EndDocument()
{
  return Fail(QStringLiteral("QVXML spool: a document cannot end inside a part"));
}

void TQVXMLItemSpool::PutBytes(const QByteArray& AValue)
{
  PutInt(quint32(AValue.size()));
  FBuffer.append(AValue);
}

void TQVXMLItemSpool::PutText(const QString& AValue)
{
  PutInt(quint32(AValue.size()));
  FBuffer.append(reinterpret_cast<const char*>(AValue.constData()), AValue.size() * qsizetype(sizeof(QChar)));
}

// Element and attribute names repeat with every record: each is written once and then by its number, and
// replayed as one shared string. Names are found by their text's address first (the same string object
// arrives again and again), then by the text; past MaxNames they are written in full.
void TQVXMLItemSpool::PutName(const QString& AName)
{
  constexpr int MaxNames = 4096;
  auto byAddress = FNamesByAddress.constFind(AName.constData());
  // A hit by address counts only if the stored text still equals AName, since the address of a
  // freed string can come back holding other text.
  int id = byAddress != FNamesByAddress.constEnd() && FNames.at(*byAddress) == AName ? *byAddress : -1;
  if (id < 0) {
    id = FNamesByText.value(AName, -1);
    // For a new name the output is its id with the NewName bit set, then its text. The third new
    // name, for example, writes 0x80000002 and then the text. Ids stay below MaxNames, so the bit
    // never clashes with an id.
    if (id < 0 && FNames.size() < MaxNames) {
      id = int(FNames.size());
      FNames.append(AName);
      FNamesByText.insert(AName, id);
      PutInt(quint32(id) | NewName);
      PutText(AName);
      FNamesByAddress.insert(AName.constData(), id);
      return;
    }
    // A known name arriving under a new address: that address is remembered too, as long as the
    // address table has room.
    if (id >= 0 && FNamesByAddress.size() < MaxNames)
      FNamesByAddress.insert(AName.constData(), id);
  }
  // The table is full and the name is unknown: the InlineName marker is written and then the full
  // text, and no id is given.
  if (id < 0) {
    PutInt(InlineName);
    PutText(AName);
    return;
  }
  PutInt(quint32(id));
}

QString TQVXMLItemSpool::ReadName(TSpoolReader& AReader)
{
  // Decoding mirrors PutName. Replay ids follow the order in which the NewName codes appear, which
  // is the recording order, so code 2 reads the third new name.
  const quint32 code = AReader.Int();
  if (code == InlineName)
    return AReader.Text();
  if (code & NewName) {
    FReplayNames.append(AReader.Text());
    return FReplayNames.constLast();
  }
  // An id that was never introduced decodes as an empty name.
  return code < quint32(FReplayNames.size()) ? FReplayNames.at(code) : QString();
}

bool TQVXMLItemSpool::Flush()
{
  if (FBuffer.isEmpty())
    return true;
  // A short write counts as failure, and the buffer stays as it is.
  if (FFile.write(FBuffer) != FBuffer.size())
    return Fail(QStringLiteral("Cannot write the temporary file: %1").arg(FFile.errorString()));
  FBuffer.resize(0);  // keeps its capacity
  return true;
}

bool TQVXMLItemSpool::Record()
{
  // The buffer stays in memory until it holds at least BufferSize bytes. A step that takes it past
  // that point causes the whole buffer, that step included, to be written at once.
  return FBuffer.size() < BufferSize || Flush();
}

bool TQVXMLItemSpool::StartElement(const QString& AName, const TXMLDataStore* AAttributes, TQVXMLDataEncoding AEncoding,
                                   TQVXMLDataEncoding ASourceEncoding, TQVXMLBinaryHandlingMode ABinaryHandlingMode,
                                   quint16 ACodePage)
{
  if (!FErrorText.isEmpty())
    return false;
  PutByte(ssStartElement);
  PutName(AName);
  // The stored count is one more than the number of entries, so 1 marks an empty store, which is
  // told apart from the null case.
  PutInt(AAttributes ? quint32(AAttributes->Count()) + 1 : 0);  // 0: no store given
  for (int i = 0; AAttributes && i < AAttributes->Count(); ++i) {
    const TXMLDataStoreEntry& entry = AAttributes->Entry(i);
    PutName(entry.Name);
    PutBytes(entry.Value);
    PutInt(entry.CodePage);
    PutByte(entry.BinaryHandlingMode);
    PutByte(entry.SourceEncoding);
  }
  PutByte(AEncoding);
  PutByte(ASourceEncoding);
  PutByte(ABinaryHandlingMode);
  PutInt(ACodePage);
  return Record();
}

bool TQVXMLItemSpool::EndElement(const QString& AName)
{
  if (!FErrorText.isEmpty())
    return false;
  PutByte(ssEndElement);
  PutName(AName);
  return Record();
}

bool TQVXMLItemSpool::StartCData()
{
  if (!FErrorText.isEmpty())
    return false;
  PutByte(ssStartCData);
  return Record();
}

bool TQVXMLItemSpool::EndCData()
{
  if (!FErrorText.isEmpty())
    return false;
  PutByte(ssEndCData);
  return Record();
}

bool TQVXMLItemSpool::Characters(const QVariant& AData)
{
  if (!FErrorText.isEmpty())
    return false;
  // Only a QByteArray variant is kept as bytes. Any other variant is recorded, and replayed, as
  // its string form.
  if (AData.typeId() == QMetaType::QByteArray) {
    PutByte(ssBytes);
    PutBytes(AData.toByteArray());
  } else {
    PutByte(ssText);
    PutText(AData.toString());
  }
  return Record();
}

bool TQVXMLItemSpool::ReplayStep(TSpoolReader& AReader, quint8 AStep)
{
  switch (AStep) {
  case ssStartElement: {
    const QString name = ReadName(AReader);
    const quint32 count = AReader.Int();
    TXMLDataStore attributes;
    // The loop starts at 1 because count holds the number of entries plus one, and it stops early
    // once the reader has failed.
    for (quint32 i = 1; i < count && !AReader.Failed(); ++i) {
      TXMLDataStoreEntry entry;
      entry.Name = ReadName(AReader);
      entry.Value = AReader.Bytes();
      entry.CodePage = quint16(AReader.Int());
      entry.BinaryHandlingMode = TQVXMLBinaryHandlingMode(AReader.Byte());
      entry.SourceEncoding = TQVXMLDataEncoding(AReader.Byte());
      // An empty entry is added and then replaced in full by the one read, so the code page and
      // modes come back as they were recorded.
      attributes.Add(QString(), QString());
      attributes.Entry(attributes.Count() - 1) = std::move(entry);
    }
    const auto encoding = TQVXMLDataEncoding(AReader.Byte());
    const auto sourceEncoding = TQVXMLDataEncoding(AReader.Byte());
    const auto mode = TQVXMLBinaryHandlingMode(AReader.Byte());
    const auto codePage = quint16(AReader.Int());
    // A read failure returns true here, so that Replay reports the truncated file instead of
    // asking the target for an error text.
    return AReader.Failed() ||
           FTarget->StartElement(name, count == 0 ? nullptr : &attributes, encoding, sourceEncoding, mode, codePage);
  }
  case ssEndElement: {
    const QString name = ReadName(AReader);
    return AReader.Failed() || FTarget->EndElement(name);
  }
  // CData markers carry no fields, so nothing more is read for them.
  case ssStartCData:
    return FTarget->StartCData();
  case ssEndCData:
    return FTarget->EndCData();
  case ssBytes: {
    const QByteArray data = AReader.Bytes();
    return AReader.Failed() || FTarget->Characters(data);
  }
  case ssText: {
    const QString text = AReader.Text();
    return AReader.Failed() || FTarget->Characters(text);
  }
  default:
    // Any tag outside 1 to 6 means the stream no longer lines up with the step layout.
    return Fail(QStringLiteral("QVXML spool: the temporary file is damaged"));
  }
}

bool TQVXMLItemSpool::Replay()
{
  // The flush puts the tail still held in FBuffer into the file before it is read back.
  if (!FErrorText.isEmpty() || !Flush())
    return false;
  if (!FFile.seek(0))
    return Fail(QStringLiteral("Cannot read the temporary file: %1").arg(FFile.errorString()));
  TSpoolReader reader(FFile);
  while (!reader.AtEnd()) {
    // When a step fails, the target's error text is taken. If ReplayStep itself set a spool error,
    // Fail keeps that one instead.
    if (!ReplayStep(reader, reader.Byte()))
      return Fail(FTarget->Get_ErrorText());
    if (reader.Failed())
      return Fail(QStringLiteral("QVXML spool: the temporary file ends inside a step"));
  }
  // Truncating and rewinding let the spool record the next batch. The name tables are cleared with
  // the file because the next batch's ids start from 0 again.
  FFile.resize(0);
  FFile.seek(0);
  FNames.clear();
  FNamesByText.clear();
  FNamesByAddress.clear();
  FReplayNames.clear();
  return true;
}
