#pragma once
// A file-set dataset whose files are XML documents (Qt's DOM, read without DTDs or entity expansion:
// host/dataset/XMLDocument.h). A descendant defines its fields and turns a document into rows; the node
// operations select by the path language of host/dataset/XMLNodePath.h.
#include "src/components/CustomFilesDataSet.h"

#include <QDomDocument>

class TXMLContent : public TFilesContent {
public:
  QDomDocument FXMLDocument;
  QString FFileName;
  std::vector<int> FElementLines;  // each element's line, in document order
  // A dataset reading its files by records keeps the file's bytes and reads the document while importing.
  QByteArray FBytes;
  bool FByRecords = false;
  std::vector<std::pair<int, int>> FRemoved;  // the records read and removed (XMLElementIndex)
};

class TCustomOXmlFilesDataSet : public TCustomFilesDataSet {
public:
  explicit TCustomOXmlFilesDataSet(const QString& AName = {});

  // The selected node's value (attribute) or text content (element); empty when nothing is selected.
  static QString GetNodeText(const QDomNode& ANode, const QString& APath);
  // False when the field does not exist or the path selects nothing.
  bool SetFieldByPath(const QDomNode& ANode, const QString& APath, const QString& AFieldName);
  void SetFieldFromNode(const QDomNode& ANode, const QString& AFieldName);
  // The node's text stored as SetFieldFromText stores it; nothing for a null node. A number that is not
  // finite ("NaN", "INF", "-INF"), or beyond an amount's range, raises EConvertError naming the file,
  // line and field.
  void SetFieldValue(const QDomNode& ANode, TField* AField);
  // "file:line" of a node of the document being imported.
  QString NodePlace(const QDomNode& ANode) const;
  // Whether the text reads as a number that is not finite.
  static bool IsNonFiniteNumber(const QString& AText);
  [[noreturn]] void RaiseNonFinite(const QDomNode& ANode, const QString& AText, const QString& AFieldName) const;
  // EConvertError "file:line: field 'f' (element 'e'): message" for a value of that node.
  [[noreturn]] void RaiseBadValue(const QDomNode& ANode, const QString& AMessage, const QString& AFieldName) const;
  // Raises EConvertError when a field of the type could not take the text (SetFieldFromText's rules).
  static void CheckFieldText(const QString& AText, TFieldType AType, int ADecimals = -1);
  // The text stored by the field's type: Integer by integer conversion (EConvertError when it is none),
  // Float as every importer reads a number (host/rtl/ImportNumber.h: "1,500" is refused as ambiguous; with
  // ADecimals >= 0 no more decimals than that; EConvertError when finite and beyond an amount's range),
  // dates as XML date-times, anything else as text. Empty text leaves a typed field empty. Nothing without
  // a field.
  static void SetFieldFromText(const QString& AText, TField* AField, int ADecimals = -1);
  // The decimals a float field of the file keeps (an amount: 2); -1 for any.
  virtual int FieldDecimals(const QString& /*AFieldName*/) const { return -1; }

protected:
  std::unique_ptr<TFilesContent> CreateContent() override { return std::make_unique<TXMLContent>(); }
  void LoadContentFromFile(const QString& AFileName, TFilesContent* AContent) override;
  void LoadContentFromStream(QIODevice* AStream, TFilesContent* AContent) override;
  void CreateFieldsFromContent(TFilesContent* AContent) override;
  void ImportContent(TFilesContent* AContent) override;

  virtual void CreateFieldsFromDocument(QDomDocument& ADocument) {}
  virtual void ImportDocument(QDomDocument& ADocument) {}
  // A dataset naming record elements (children of the document element) reads its files by records: the
  // document holds one record at a time, handed to ImportRecord as soon as it is complete, which answers
  // whether it took it (then it leaves the document); ImportDocument gets the rest at the end. Fields
  // are not made from such a document.
  virtual QStringList RecordElementNames() const { return {}; }
  virtual bool ImportRecord(QDomDocument& ADocument, QDomElement& ARecord) { return false; }

private:
  void KeepBytes(QIODevice* ADevice, TXMLContent* AContent) const;

  const TXMLContent* FImporting = nullptr;  // during ImportContent
};
