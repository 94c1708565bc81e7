#include "importers/IGB2BRowSource.h"

#include "host/dataset/XMLNodePath.h"

#include <cstring>

const QString* TIGB2BLine::Find(const char* AName) const
{
  for (const TIGB2BLineValue& value : Values)
    if (std::strcmp(value.Name, AName) == 0)
      return &value.Text;
  return nullptr;
}

TIGB2BRowSource TIGB2BRowSource::ForLine(const TIGB2BLine& ALine) const
{
  TIGB2BRowSource source;
  const QString* type = ALine.Find("typeComm");
  source.CommType = type ? *type : QString();
  source.Lines = Lines;
  return source;
}

TIGB2BRowSourceReader::TIGB2BRowSourceReader(const std::vector<const char*>& ALineNames)
{
  for (const char* name : ALineNames)
    FLineNames.emplace_back(name, QString::fromLatin1(name));
}

TIGB2BRowSource TIGB2BRowSourceReader::Read(const QDomNode& ANode)
{
  TIGB2BRowSource source;
  if (ANode.isNull())
    return source;
  source.CommType = ANode.firstChildElement(QStringLiteral("typeComm")).text();
  source.IsTotal = ANode.nodeName() == QLatin1String("commStatementTotal");
  source.Lines = SiblingLines(ANode);
  for (const char* kind : {"billingDocument", "attachment"})
    for (const QDomNode& node : SelectXMLNodes(ANode, QStringLiteral("./") + QLatin1String(kind)))
      source.Attachements.push_back({QString::fromLatin1(kind), XMLNodeText(SelectXMLNode(node, QStringLiteral("mime-type"))),
                                     XMLNodeText(SelectXMLNode(node, QStringLiteral("filename"))),
                                     XMLNodeText(SelectXMLNode(node, QStringLiteral("attachment")))});
  return source;
}

std::shared_ptr<const TIGB2BSiblingLines> TIGB2BRowSourceReader::SiblingLines(const QDomNode& ANode)
{
  const QDomNode parent = ANode.parentNode();
  if (FLines && parent == FParent)
    return FLines;
  auto lines = std::make_shared<TIGB2BSiblingLines>();
  lines->TypeLine02 = ReadLines(ANode, QStringLiteral("../commStatement[@typeLine=\"02\"]"));
  lines->Details = ReadLines(ANode, QStringLiteral("../commStatementDetails"));
  lines->Detail = ReadLines(ANode, QStringLiteral("../commStatementDetail"));
  FParent = parent;
  FLines = std::move(lines);
  return FLines;
}

std::vector<TIGB2BLine> TIGB2BRowSourceReader::ReadLines(const QDomNode& ANode, const QString& APath) const
{
  std::vector<TIGB2BLine> lines;
  for (const QDomNode& node : SelectXMLNodes(ANode, APath)) {
    TIGB2BLine& line = lines.emplace_back();
    for (const auto& [name, tag] : FLineNames) {
      const QDomElement child = node.firstChildElement(tag);
      if (!child.isNull())
        line.Values.push_back({name, child.text()});
    }
  }
  return lines;
}
