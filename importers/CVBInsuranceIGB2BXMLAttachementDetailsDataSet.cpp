#include "importers/CVBInsuranceIGB2BXMLAttachementDetailsDataSet.h"

#include "host/dataset/MimeTypeExtension.h"
#include "host/dataset/XMLNodePath.h"
#include "host/rtl/Exceptions.h"

void TCVBInsuranceIGB2BXMLAttachementDetailsDataSet::SetRootNode(double AIGB2BXMLVersion, const QDomNode& AValue)
{
  Close();
  FIGB2BXMLVersion = AIGB2BXMLVersion;
  FRootNode = AValue;
  FBound = true;
}

void TCVBInsuranceIGB2BXMLAttachementDetailsDataSet::LoadContent()
{
  if (!FBound)
    throw Exception(QStringLiteral("The IGB2B table '%1' has no billing file to read: it is a detail table of "
                                   "'billing' in detail mode 1").arg(FVirtualTableName));
  for (const char* kind : {"billingDocument", "attachment"})
    for (const QDomNode& node : SelectXMLNodes(FRootNode, QStringLiteral("./") + QLatin1String(kind)))
      AppendAttachement(node, QString::fromLatin1(kind));
}

void TCVBInsuranceIGB2BXMLAttachementDetailsDataSet::AppendAttachement(const QDomNode& ANode, const QString& AKind)
{
  const QString mimeType = GetNodeText(ANode, QStringLiteral("mime-type"));
  const QString extension = MimeTypeToFileExtension(mimeType);
  QString fileName = GetNodeText(ANode, QStringLiteral("filename"));
  if (fileName.isEmpty())
    fileName = AKind + extension;
  Append();
  FieldByName(QStringLiteral("filetype"))->SetAsString(AKind);
  FieldByName(QStringLiteral("mimetype"))->SetAsString(mimeType);
  FieldByName(QStringLiteral("fileext"))->SetAsString(extension);
  FieldByName(QStringLiteral("content"))->SetAsString(GetNodeText(ANode, QStringLiteral("attachment")));
  FieldByName(QStringLiteral("filename"))->SetAsString(fileName);
  Post();
  FRecNoNodeMap.insert(RecNo(), ANode);
}
