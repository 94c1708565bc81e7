/*
 * Reads CSV files into a dataset's rows in two stages. Load checks each file's bytes, decodes them
 * and keeps the text in a TCSVContent. ImportContent later parses that text with ParseCSV, maps
 * the declared columns onto each record and appends one row per record. SetFormat has to run
 * before ImportContent, because it defines the fields whose order the column positions follow and
 * the separator and quote the parser uses. Each appended row also gets a "file:line" entry in
 * FRecordPlaces, kept in step with the rows so CurrentRecordPlace can name where a record came
 * from.
 */
#include "importers/csv/CSVFilesDataSet.h"

#include "host/dataset/Field.h"
#include "host/dataset/InputFile.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {
// Holds one loaded file between Load and ImportContent: its name for messages and its whole
// decoded text.
class TCSVContent : public TFilesContent {
public:
  QString FileName;
  QString Text;  // parsed when its rows are made: the format is set after a single file is loaded
};

QString Place(const QString& AFileName, int ALine) { return QStringLiteral("%1:%2").arg(QFileInfo(AFileName).fileName()).arg(ALine); }
}  // namespace

void TCSVFilesDataSet::SetFormat(const TCSVFormat& AFormat)
{
  if (AFormat.Columns.isEmpty())
    throw Exception(QStringLiteral("%1: no columns declared ([CSV] Columns)").arg(Name()));
  // ParseCSV tests the separator before quotes and line breaks, so a separator equal to either
  // would take over its meaning and no quote or record end could be seen.
  if (AFormat.Separator.isNull() || AFormat.Separator == AFormat.Quote || AFormat.Separator == u'\n' || AFormat.Separator == u'\r')
    throw Exception(QStringLiteral("%1: the separator must be one character other than the quote").arg(Name()));
  FFormat = AFormat;
  // Fields are rebuilt in the order of Columns, and ImportContent fills field c from declared
  // column c, so the two orders must stay the same.
  ClearFields();
  for (const QString& column : AFormat.Columns)
    AddField(column, ftString);  // no length limit
}

QList<QStringList> TCSVFilesDataSet::ParseCSV(const QString& AText, const TCSVFormat& AFormat, const QString& AFileName,
                                              QList<int>* ALines)
{
  QList<QStringList> records;
  int recordLine = 1;  // where the record being read starts
  QStringList record;
  QString value;
  bool quoted = false;       // inside a quoted value
  bool wasQuoted = false;    // the value began with a quote and has closed
  bool any = false;          // the record holds anything
  // line counts every line break seen so far, including those inside quoted values, so a record is
  // reported at the line it starts on; quoteLine keeps where an open quote began for the
  // unclosed-quote message.
  int line = 1, quoteLine = 1;
  const auto endValue = [&] {
    record.append(value);
    value.clear();
    wasQuoted = false;
  };
  const auto endRecord = [&] {
    endValue();
    // A record made of one empty value is an empty line and is dropped. A line holding only a
    // separator (two empty values) or only "" is kept, and so is a line of blanks alone, since
    // blanks are a value.
    if (any || record.size() > 1 || !record.first().isEmpty()) {
      records.append(record);
      if (ALines)
        ALines->append(recordLine);
    }
    record.clear();
    any = false;
  };
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText.at(i);
    if (quoted) {
      if (c == AFormat.Quote) {
        // Inside quotes a doubled quote stands for one quote character, and a single quote closes
        // the value.
        if (i + 1 < AText.size() && AText.at(i + 1) == AFormat.Quote) {
          value += c;
          ++i;
        } else {
          quoted = false;
          wasQuoted = true;
        }
      } else {
        if (c == u'\n')
          ++line;
        value += c;
      }
      continue;
    }
    if (c == AFormat.Separator) {
      endValue();
      any = true;
    } else if (c == u'\r' || c == u'\n') {
      // A CR LF pair counts as one line break; a lone CR or a lone LF also ends a record.
      if (c == u'\r' && i + 1 < AText.size() && AText.at(i + 1) == u'\n')
        ++i;
      endRecord();
      recordLine = ++line;
    } else if (!AFormat.Quote.isNull() && c == AFormat.Quote && value.trimmed().isEmpty() && !wasQuoted) {
      value.clear();
      quoted = true;
      quoteLine = line;
      any = true;
    } else if (wasQuoted) {
      if (!c.isSpace())
        throw Exception(QStringLiteral("%1: text after a closing quote").arg(Place(AFileName, line)));
    } else {
      value += c;
    }
  }
  if (quoted)
    throw Exception(QStringLiteral("%1: a quote opened here is never closed").arg(Place(AFileName, quoteLine)));
  // Text with no final line break still ends its last record here; a trailing line break has
  // already closed it and leaves nothing.
  if (any || !value.isEmpty())
    endRecord();
  return records;
}

std::unique_ptr<TFilesContent> TCSVFilesDataSet::CreateContent() { return std::make_unique<TCSVContent>(); }

void TCSVFilesDataSet::LoadContentFromFile(const QString& AFileName, TFilesContent* AContent)
{
  std::unique_ptr<QIODevice> device = OpenInputFile(AFileName, FLimits.MaxFileSize, FCancelCheck);
  Load(*device, AFileName, AContent);
}

void TCSVFilesDataSet::LoadContentFromStream(QIODevice* AStream, TFilesContent* AContent)
{
  Load(*AStream, QStringLiteral("stream"), AContent);
}

void TCSVFilesDataSet::Load(QIODevice& ADevice, const QString& AFileName, TFilesContent* AContent)
{
  auto* content = static_cast<TCSVContent*>(AContent);
  content->FileName = AFileName;
  // Reading one byte past the limit tells an oversized input apart from one of exactly the limit
  // size. With a 10 MB limit, up to 10485761 bytes are read, and the message shows 10, the limit
  // shifted right by 20.
  const QByteArray bytes = ADevice.read(FLimits.MaxFileSize + 1);
  if (bytes.size() > FLimits.MaxFileSize)
    throw EQVUserMessageException(QStringLiteral("%1 is larger than %2 MB").arg(AFileName).arg(FLimits.MaxFileSize >> 20));
  // A NUL byte or a byte that is no UTF-8 is refused naming its line, as the other inputs refuse it: decoded,
  // it would be stored as another character.
  QString problem;
  qint64 line = 0;
  if (FindBadTextByte(bytes, problem, line) >= 0)
    throw Exception(QStringLiteral("%1: %2; the file is read as UTF-8 text").arg(Place(AFileName, int(line)), problem));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // A leading byte-order mark is dropped so that it does not become part of the first value.
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  // A control character (a terminal's escape, a backspace, DEL, a C1 control) is no broker's value: it is
  // refused naming its line, as a NUL byte is, before anything is stored or quoted in a message.
  int controlLine = 1;
  for (const QChar c : std::as_const(text)) {
    const char16_t code = c.unicode();
    // Only LF advances the count, so a CR LF file counts one line per pair. Tab and CR pass; every
    // other C0 control, DEL and 0x80 to 0x9F raise.
    if (code == u'\n')
      ++controlLine;
    else if ((code < 0x20 && code != u'\t' && code != u'\r') || code == 0x7F || (code >= 0x80 && code < 0xA0))
      throw Exception(QStringLiteral("%1: a control character (%2); the file holds text only")
                          .arg(Place(AFileName, controlLine), EscapeLineControlCharacters(QString(c))));
  }
  content->Text = text;
}

void TCSVFilesDataSet::ImportContent(TFilesContent* AContent)
{
  auto* content = static_cast<TCSVContent*>(AContent);
  QList<int> lines;
  QList<QStringList> records = ParseCSV(content->Text, FFormat, content->FileName, &lines);
  // The limit counts parsed records, header line included, before any row is appended.
  if (records.size() > FLimits.MaxElements)
    throw EQVUserMessageException(
        QStringLiteral("%1 holds more than %2 records").arg(QFileInfo(content->FileName).fileName()).arg(FLimits.MaxElements));
  // Where each declared column's value stands in a record.
  QList<int> positions;
  int first = 0;
  // With a header line each declared column is looked up by name, and the loop stops at the first
  // match, so of two header cells with the same name the leftmost is used.
  if (FFormat.HeaderLine) {
    if (records.isEmpty())
      throw Exception(QStringLiteral("%1 has no header line").arg(QFileInfo(content->FileName).fileName()));
    QStringList header = records.first();
    for (QString& name : header)
      name = name.trimmed();
    for (const QString& column : FFormat.Columns) {
      int at = -1;
      for (int i = 0; i < header.size() && at < 0; ++i)
        if (header[i].compare(column.trimmed(), Qt::CaseInsensitive) == 0)
          at = i;
      if (at < 0)
        throw Exception(QStringLiteral("%1: the header line has no column '%2'").arg(QFileInfo(content->FileName).fileName(), column));
      positions.append(at);
    }
    first = 1;
  } else {
    for (int i = 0; i < FFormat.Columns.size(); ++i)
      positions.append(i);
  }
  // Every data record needs as many values as the header line has, or as there are declared
  // columns when there is no header. With header A;B;C and Columns A,C, width is 3 and the
  // positions are 0 and 2.
  const int width = FFormat.HeaderLine ? int(records.first().size()) : int(FFormat.Columns.size());
  for (int r = first; r < records.size(); ++r) {
    const QStringList& record = records[r];
    if (record.size() != width)
      throw Exception(QStringLiteral("%1: the record has %2 values where %3 are expected")
                          .arg(Place(content->FileName, lines.value(r)))
                          .arg(record.size())
                          .arg(width));
    Append();
    for (int c = 0; c < positions.size(); ++c)
      Fields(c)->SetAsString(record.value(positions[c]));
    Post();
    // One place is stored per posted row, in append order, and CurrentRecordPlace reads it back by
    // RecNo.
    FRecordPlaces.push_back(Place(content->FileName, lines.value(r)));
  }
}

QString TCSVFilesDataSet::CurrentRecordPlace() const
{
  // RecNo counts from 1. Any RecNo with no stored place, including 0, gives an empty string.
  const int index = RecNo() - 1;
  return index >= 0 && index < int(FRecordPlaces.size()) ? FRecordPlaces[index] : QString();
}

void TCSVFilesDataSet::DropFileRows()
{
  TCustomFilesDataSet::DropFileRows();
  // Places are cleared together with the rows so that no place outlives the row it named.
  FRecordPlaces.clear();
}

void TCSVFilesDataSet::DoAfterClose()
{
  // Closing the dataset discards the places as well, so a reopened dataset starts with none.
  FRecordPlaces.clear();
  TCustomFilesDataSet::DoAfterClose();
}
