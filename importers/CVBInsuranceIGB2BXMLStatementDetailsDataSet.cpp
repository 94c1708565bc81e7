#include "importers/CVBInsuranceIGB2BXMLStatementDetailsDataSet.h"

#include "host/dataset/XMLNodePath.h"
#include "host/rtl/Exceptions.h"
#include "importers/IGB2BVersion.h"

void TCVBInsuranceIGB2BXMLStatementDetailsDataSet::SetRootStatementNode(double AIGB2BXMLVersion, const QDomNode& AValue)
{
  Close();
  FIGB2BXMLVersion = AIGB2BXMLVersion;
  FRootStatementNode = AValue;
  FBound = true;
}

void TCVBInsuranceIGB2BXMLStatementDetailsDataSet::LoadContent()
{
  if (!FBound)
    throw Exception(QStringLiteral("The IGB2B table '%1' has no statement to read: it is a detail table of "
                                   "'commissions' in detail mode 1").arg(FVirtualTableName));
  if (FRootStatementNode.isNull())
    return;
  const QString commType = FRootStatementNode.firstChildElement(QStringLiteral("typeComm")).text();
  const QString path = FRootStatementNode.nodeName() == QLatin1String("commStatementTotal")
                         ? QStringLiteral("../commStatement[@typeLine=\"02\"]")
                       : CompareIGB2BVersion(FIGB2BXMLVersion, 5.3) < 0 ? QStringLiteral("../commStatementDetails")
                                                                         : QStringLiteral("../commStatementDetail");
  for (const QDomNode& detail : SelectXMLNodes(FRootStatementNode, path)) {
    const QDomElement type = detail.firstChildElement(QStringLiteral("typeComm"));
    if (type.isNull() || type.text() != commType)
      continue;  // a line of another commission type belongs to another statement
    Append();
    SetStatementValues(detail, FIGB2BXMLVersion);
    Post();
    FRecNoNodeMap.insert(RecNo(), detail);
  }
}
