#pragma once
// What the detail tables read for one row of an IGB2B table, copied from the file when the row is made:
// a file's document is freed as soon as its rows are read, so the rows must not point into it.
#include <QDomElement>
#include <QDomNode>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct TIGB2BRowSource;

// A billingDocument or attachment child of a node, its texts as they stand, and what tables below its
// own row read.
struct TIGB2BAttachement {
  QString Kind;
  QString MimeType;
  QString FileName;
  QString Content;
  std::shared_ptr<const TIGB2BRowSource> Source;
};

struct TIGB2BLineValue {
  const char* Name;  // one of the names the reader was given
  int Start;         // in the line's texts
  int Length;
};

// A candidate detail line: the text of its first child element of each name the reader keeps, kept one
// after another in a single string (lines are many).
struct TIGB2BLine {
  QString Texts;
  std::vector<TIGB2BLineValue> Values;
  std::vector<TIGB2BAttachement> Attachements;
  // False when the line has no such child.
  bool Find(const char* AName, QString& AText) const;
};

// The candidate detail lines among the children of a statement's parent element.
struct TIGB2BSiblingLines {
  std::vector<TIGB2BLine> TypeLine02;  // commStatement[@typeLine="02"]
  std::vector<TIGB2BLine> Details;     // commStatementDetails
  std::vector<TIGB2BLine> Detail;      // commStatementDetail
};

// Default-constructed: a row without a node, whose detail tables read nothing.
struct TIGB2BRowSource {
  QString CommType;      // the node's "typeComm" text
  bool IsTotal = false;  // the node is a "commStatementTotal"
  std::shared_ptr<const TIGB2BSiblingLines> Lines;
  std::vector<TIGB2BAttachement> Attachements;

  // The source of a detail line of this row: its own type and attachments, the same siblings.
  TIGB2BRowSource ForLine(const TIGB2BLine& ALine) const;
};

// Reads the sources of the rows of one document; nodes below one element share its lines.
class TIGB2BRowSourceReader {
public:
  // ALineNames: the child elements a detail line keeps (string literals).
  explicit TIGB2BRowSourceReader(const std::vector<const char*>& ALineNames);

  TIGB2BRowSource Read(const QDomNode& ANode);
  // Checks the text of a kept child that a number field reads (AField names that field); raises to refuse.
  using TNumberCheck = std::function<void(const QDomElement& AChild, const QString& AText, const QString& AField)>;
  void SetNumberCheck(std::vector<std::pair<const char*, const char*>> ANumberFields, TNumberCheck ACheck);

private:
  std::shared_ptr<const TIGB2BSiblingLines> SiblingLines(const QDomNode& ANode);
  std::vector<TIGB2BLine> ReadLines(const QDomNode& ANode, const QString& APath);
  std::vector<TIGB2BAttachement> ReadAttachements(const QDomNode& ANode);
  // The kept name of that tag; null for a child a line does not keep.
  const char* LineName(const QString& ATagName) const;

  std::vector<std::pair<const char*, QString>> FLineNames;
  std::vector<std::pair<const char*, const char*>> FNumberFields;  // kept name, field
  TNumberCheck FNumberCheck;
  QDomNode FParent;
  std::shared_ptr<const TIGB2BSiblingLines> FLines;
};
