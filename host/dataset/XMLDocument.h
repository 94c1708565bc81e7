#pragma once
// The XML documents of file-set datasets: a file read into Qt's DOM without DTDs, external entities or
// entity expansion. The input is an insurer's file, not trusted: a DOCTYPE or an entity reference other
// than the five predefined ones is refused, and nesting is limited.
#include "host/dataset/DataSetExport.h"
#include "host/rtl/Exceptions.h"

#include <QDomDocument>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QIODevice;

// A file that cannot be read as XML: "file:line:column: what". Not a message for the user.
class NWM_DATASET_EXPORT EXMLDocumentError : public Exception {
public:
  using Exception::Exception;
  QString ClassName() const override;
};

// Elements nested deeper than this are refused.
constexpr int MaxXMLDocumentDepth = 256;
// An element with more attributes than this is refused (a message for the user).
constexpr int MaxXMLAttributesPerElement = 1000;

// What a DOM node takes in memory, about (Qt 6: an element with its name and attribute map, a text with its
// value; measured by bench_igb2b).
constexpr qint64 XMLDOMNodeBytes = 900;
// What a document may hold at once besides its input's bytes: this many times their size, at least
// MinHeldXMLBytes (a small file's whole document).
constexpr qint64 HeldXMLBytesPerInputByte = 3;
constexpr qint64 MinHeldXMLBytes = qint64(64) << 20;
// The nodes (elements, attributes, texts) a document read from AInputSize bytes may hold at once (0: an
// input of unknown size, such as a pipe, gets the minimum).
NWM_DATASET_EXPORT qint64 MaxHeldXMLNodes(qint64 AInputSize);

// What one document may hold: a DOM takes many times the size of its file, so files and their elements
// are bounded before they are read (size) and while the document is built (elements, and what the
// document holds at once against the size of its input: MaxHeldXMLNodes).
struct TXMLDocumentLimits {
  qint64 MaxFileSize = qint64(100) << 20;
  qint64 MaxElements = 2000000;
};

// A document read one record at a time: each child of the document element named in Names is handed
// to OnElement as soon as it is complete; when OnElement answers true the element leaves the document, so
// the document holds one record at a time and the element limit counts what it holds. Removed receives,
// per element removed, its place among the elements the document then held and its size in elements.
struct TXMLRecordStream {
  QStringList Names;
  std::function<bool(QDomElement&)> OnElement;
  std::vector<std::pair<int, int>> Removed;
};

// Reads ADevice into a document; ASourceName names it in errors. Text that is only white space between
// elements is dropped, comments and processing instructions are left out. More elements than the limit
// raise EQVUserMessageException naming the source.
// AElementLines, when given, receives the line of each element in document order (XMLElementIndex).
NWM_DATASET_EXPORT QDomDocument LoadXMLDocument(QIODevice* ADevice, const QString& ASourceName,
                                                const TXMLDocumentLimits& ALimits = {},
                                                std::vector<int>* AElementLines = nullptr,
                                                TXMLRecordStream* ARecords = nullptr);
// The file opened by OpenInputFile (host/dataset/InputFile.h): regular files and named pipes within the
// size limit; ACancelCheck is asked while a pipe waits for data.
NWM_DATASET_EXPORT QDomDocument LoadXMLDocumentFile(const QString& AFileName, const TXMLDocumentLimits& ALimits = {},
                                                    const std::function<void()>& ACancelCheck = {},
                                                    std::vector<int>* AElementLines = nullptr);
// The place of the node's element (the node itself, an attribute's element, a text's parent) among the
// document's elements in document order; -1 outside a document. Walks the document: for messages only.
NWM_DATASET_EXPORT int XMLElementIndex(const QDomNode& ANode);
// The same for a document read by records: the place in the whole file, counting the removed records.
NWM_DATASET_EXPORT int XMLElementIndex(const QDomNode& ANode, const std::vector<std::pair<int, int>>& ARemoved);
