#include "src/components/CustomOXmlFilesDataSet.h"

#include "host/dataset/XMLDocument.h"
#include "host/dataset/XMLNodePath.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"

TCustomOXmlFilesDataSet::TCustomOXmlFilesDataSet(const QString& AName) : TCustomFilesDataSet(AName)
{
  FFileMask = QStringLiteral("*.xml");
}

void TCustomOXmlFilesDataSet::LoadContentFromFile(const QString& AFileName, TFilesContent* AContent)
{
  static_cast<TXMLContent*>(AContent)->FXMLDocument = LoadXMLDocumentFile(AFileName, FLimits, FCancelCheck);
}

void TCustomOXmlFilesDataSet::LoadContentFromStream(QIODevice* AStream, TFilesContent* AContent)
{
  static_cast<TXMLContent*>(AContent)->FXMLDocument = LoadXMLDocument(AStream, QStringLiteral("stream"), FLimits);
}

void TCustomOXmlFilesDataSet::CreateFieldsFromContent(TFilesContent* AContent)
{
  CreateFieldsFromDocument(static_cast<TXMLContent*>(AContent)->FXMLDocument);
}

void TCustomOXmlFilesDataSet::ImportContent(TFilesContent* AContent)
{
  QDomDocument& document = static_cast<TXMLContent*>(AContent)->FXMLDocument;
  if (!document.documentElement().isNull())
    ImportDocument(document);
}

QString TCustomOXmlFilesDataSet::GetNodeText(const QDomNode& ANode, const QString& APath)
{
  return XMLNodeText(SelectXMLNode(ANode, APath));
}

bool TCustomOXmlFilesDataSet::SetFieldByPath(const QDomNode& ANode, const QString& APath, const QString& AFieldName)
{
  TField* field = FindField(AFieldName);
  if (!field)
    return false;
  const QDomNode node = SelectXMLNode(ANode, APath);
  if (node.isNull())
    return false;
  SetFieldValue(node, field);
  return true;
}

void TCustomOXmlFilesDataSet::SetFieldFromNode(const QDomNode& ANode, const QString& AFieldName)
{
  SetFieldValue(ANode, FindField(AFieldName));
}

void TCustomOXmlFilesDataSet::SetFieldValue(const QDomNode& ANode, TField* AField)
{
  if (!ANode.isNull())
    SetFieldFromText(XMLNodeText(ANode), AField);
}

void TCustomOXmlFilesDataSet::SetFieldFromText(const QString& AText, TField* AField)
{
  if (!AField)
    return;
  if (IsTextFieldType(AField->DataType())) {
    AField->SetAsString(AText);
    return;
  }
  if (AText.trimmed().isEmpty()) {
    AField->Clear();
    return;
  }
  if (IsIntegerFieldType(AField->DataType())) {
    bool ok = false;
    const qint64 value = AText.trimmed().toLongLong(&ok);
    if (!ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(AText, AField->FieldName()));
    AField->SetAsLargeInt(value);
  } else if (AField->DataType() == ftFloat || AField->DataType() == ftCurrency) {
    AField->SetAsFloat(XMLStrToFloat(AText.trimmed()));
  } else if (IsDateTimeFieldType(AField->DataType())) {
    AField->SetAsDateTime(XMLStrToDateTime(AText.trimmed()));
  } else {
    AField->SetAsString(AText);
  }
}
