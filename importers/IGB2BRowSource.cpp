/*
 * Copies out of a DOM document what the detail tables need for a row, so rows stay valid after the
 * document is freed. One reader is made per document, holding the child names that lines keep.
 * Read takes a statement node and records its type, its total flag, its attachments and the
 * candidate detail lines among its parent's children. The last parent's lines are cached, so
 * consecutive statements under one element share one TIGB2BSiblingLines. Each line packs its kept
 * child texts into one string with offsets, and an optional number check can refuse a text while
 * it is read.
 */
#include "importers/IGB2BRowSource.h"

#include "host/dataset/XMLNodePath.h"

#include <algorithm>
#include <cstring>

bool TIGB2BLine::Find(const char* AName, QString& AText) const
{
  // Names are compared by text with strcmp, not by pointer, so any literal of the same name
  // matches.
  for (const TIGB2BLineValue& value : Values)
    if (std::strcmp(value.Name, AName) == 0) {
      AText = Texts.mid(value.Start, value.Length);
      return true;
    }
  return false;
}

TIGB2BRowSource TIGB2BRowSource::ForLine(const TIGB2BLine& ALine) const
{
  TIGB2BRowSource source;
  ALine.Find("typeComm", source.CommType);
  // The sibling lines are shared through the pointer, not copied, so a line's own source still
  // finds the same candidates.
  source.Lines = Lines;
  source.Attachements = ALine.Attachements;
  return source;
}

TIGB2BRowSourceReader::TIGB2BRowSourceReader(const std::vector<const char*>& ALineNames)
{
  for (const char* name : ALineNames)
    FLineNames.emplace_back(name, QString::fromLatin1(name));
}

void TIGB2BRowSourceReader::SetNumberCheck(std::vector<std::pair<const char*, const char*>> ANumberFields,
                                           TNumberCheck ACheck)
{
  FNumberFields = std::move(ANumberFields);
  FNumberCheck = std::move(ACheck);
}

TIGB2BRowSource TIGB2BRowSourceReader::Read(const QDomNode& ANode)
{
  TIGB2BRowSource source;
  if (ANode.isNull())
    return source;
  // A node without a typeComm child gets an empty type, which then matches only lines whose
  // typeComm is also empty.
  source.CommType = ANode.firstChildElement(QStringLiteral("typeComm")).text();
  source.IsTotal = ANode.nodeName() == QLatin1String("commStatementTotal");
  source.Lines = SiblingLines(ANode);
  // ReadAttachements calls Read on each attachment node, so an attachment's own attachments and
  // sibling lines are read recursively.
  source.Attachements = ReadAttachements(ANode);
  return source;
}

std::vector<TIGB2BAttachement> TIGB2BRowSourceReader::ReadAttachements(const QDomNode& ANode)
{
  std::vector<TIGB2BAttachement> attachements;
  for (const QString& kind : {QStringLiteral("billingDocument"), QStringLiteral("attachment")})
    for (QDomElement node = ANode.firstChildElement(kind); !node.isNull(); node = node.nextSiblingElement(kind))
      attachements.push_back({kind, node.firstChildElement(QStringLiteral("mime-type")).text(),
                              node.firstChildElement(QStringLiteral("filename")).text(),
                              node.firstChildElement(QStringLiteral("attachment")).text(),
                              std::make_shared<const TIGB2BRowSource>(Read(node))});
  return attachements;
}

std::shared_ptr<const TIGB2BSiblingLines> TIGB2BRowSourceReader::SiblingLines(const QDomNode& ANode)
{
  const QDomNode parent = ANode.parentNode();
  // Only the most recent parent is cached; nodes under any other parent read their lines again and
  // replace the cache.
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

const char* TIGB2BRowSourceReader::LineName(const QString& ATagName) const
{
  for (const auto& [name, tag] : FLineNames)
    if (tag == ATagName)
      return name;
  return nullptr;
}

std::vector<TIGB2BLine> TIGB2BRowSourceReader::ReadLines(const QDomNode& ANode, const QString& APath)
{
  std::vector<TIGB2BLine> lines;
  // The values buffer is reused across lines so it grows once; each line later receives an exact
  // copy.
  std::vector<TIGB2BLineValue> values;
  for (const QDomNode& node : SelectXMLNodes(ANode, APath)) {
    TIGB2BLine& line = lines.emplace_back();
    values.clear();
    // One pass over the children; the first child of a name counts.
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
      const char* name = LineName(child.tagName());
      // Here the comparison is by pointer, which holds because LineName always returns the same
      // literal from FLineNames for a tag.
      if (!name || std::any_of(values.begin(), values.end(), [&](const TIGB2BLineValue& AValue) { return AValue.Name == name; }))
        continue;
      const QString text = child.text();
      // A throw from the check stops the whole read, so a refused number aborts the document's
      // rows.
      if (FNumberCheck)
        for (const auto& [kept, field] : FNumberFields)
          if (std::strcmp(kept, name) == 0)
            FNumberCheck(child, text, QString::fromLatin1(field));
      // For example, kept children a="12" then b="x" give Texts "12x" with values {a,0,2} and
      // {b,2,1}.
      values.push_back({name, int(line.Texts.size()), int(text.size())});
      line.Texts += text;
    }
    line.Texts.squeeze();
    line.Values.assign(values.begin(), values.end());  // no spare capacity
    line.Attachements = ReadAttachements(node);
  }
  return lines;
}
