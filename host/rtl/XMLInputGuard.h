#pragma once
// A device between an XML reader and input that is not trusted. It hands the bytes on while checking, in
// one pass over them, what the reader checks too slowly or reports at the wrong place:
// - the attributes of each start tag are counted: the reader's own check for repeated attributes takes
//   time that grows with the square of an element's attributes, so an element with more than the limit
//   stops the reading before the reader sees them;
// - a NUL byte, and in a document in UTF-8 (no other encoding declared) a byte that belongs to no valid
//   UTF-8 sequence, stop the reading at the line that holds it (the reader decodes in blocks and would
//   name a later line, or none).
// A light scan of the markup: comments, CDATA sections, processing instructions and declarations are
// passed over, quoted values are skipped. A document in UTF-16 or UTF-32 is only counted.
#include "host/rtl/RtlExport.h"
#include "host/rtl/TextCheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

class NWM_RTL_EXPORT TXMLInputGuard : public QIODevice {
public:
  static constexpr int DefaultMaxAttributes = 1000;

  explicit TXMLInputGuard(QIODevice* ASource, int AMaxAttributes = DefaultMaxAttributes);

  bool Refused() const { return !FProblem.isEmpty(); }
  // What stopped the reading ("an element with more than 1000 attributes", "a NUL byte", ...), empty
  // while nothing did; Line() is the line (from 1) of the byte that did.
  const QString& Problem() const { return FProblem; }
  qint64 Line() const { return FLine; }

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;
  bool atEnd() const override;

protected:
  qint64 readData(char* AData, qint64 AMaxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  enum TState { Text, Lt, Bang, InTag, InQuote, Skip };
  enum TEncoding { Undecided, Utf8, Other, Wide };
  bool Scan(unsigned char AByte);
  bool Check(unsigned char AByte);
  bool ScanMarkup(char AChar);
  void Decide();
  void Skipping(const char* AEnd);

  QIODevice* FSource;
  int FMax;
  TState FState = Text;
  TEncoding FEncoding = Undecided;
  QByteArray FHead;  // the document's first bytes, until its encoding is known
  char FQuote = 0;
  int FCount = 0;
  QByteArray FEnd, FTail;
  TUtf8Scan FUtf8;
  qint64 FLine = 1;
  QString FProblem;
};
