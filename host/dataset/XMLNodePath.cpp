/*
 * Parses the small path language into steps and evaluates them on Qt's DOM, caching each parsed
 * path per thread. SelectXMLNodes applies each step to every node of the previous result and keeps
 * all matches, while SelectXMLNode walks depth first and stops at the first node found. Both use
 * Matches and ApplyStep, so a step selects the same elements either way; XMLNodeText reads the
 * value of a selected node.
 */
#include "host/dataset/XMLNodePath.h"

#include "host/rtl/Exceptions.h"

#include <QHash>

namespace {

enum TStepKind { skChild, skDescendant, skParent, skAttribute };

// One step; the condition fields are set only for element steps written with [@attr="value"].
struct TPathStep {
  TStepKind Kind = skChild;
  QString Name;
  QString ConditionAttribute;  // empty: no condition
  QString ConditionValue;
};

[[noreturn]] void BadPath(const QString& APath, const QString& AWhat)
{
  throw Exception(QStringLiteral("The XML path '%1' is not valid: %2").arg(APath, AWhat));
}

// Example: item[@type="x"] gives open 4, condition @type="x" and eq 5, so the attribute is "type",
// the value "x" without its quotes and the name "item". A condition without '=' leaves the value
// empty and fails the size test.
TPathStep ParseStep(const QString& APath, QString AText, TStepKind AKind)
{
  TPathStep step;
  step.Kind = AKind;
  // ".." is a whole step: it takes neither a name nor a condition, and it overrides a leading .//.
  if (AText == QLatin1String("..")) {
    step.Kind = skParent;
    return step;
  }
  if (AText.startsWith(QLatin1Char('@'))) {
    step.Kind = skAttribute;
    AText.remove(0, 1);
  }
  const qsizetype open = AText.indexOf(QLatin1Char('['));
  if (open >= 0) {
    if (step.Kind == skAttribute || !AText.endsWith(QLatin1Char(']')))
      BadPath(APath, QStringLiteral("a condition is '[@name=\"value\"]' after an element name"));
    const QString condition = AText.mid(open + 1, AText.size() - open - 2);
    const qsizetype eq = condition.indexOf(QLatin1Char('='));
    const QString value = eq < 0 ? QString() : condition.mid(eq + 1);
    if (!condition.startsWith(QLatin1Char('@')) || value.size() < 2 || value.front() != value.back() ||
        (value.front() != QLatin1Char('"') && value.front() != QLatin1Char('\'')))
      BadPath(APath, QStringLiteral("a condition is '[@name=\"value\"]'"));
    step.ConditionAttribute = condition.mid(1, eq - 1);
    step.ConditionValue = value.mid(1, value.size() - 2);
    AText.truncate(open);
  }
  if (AText.isEmpty())
    BadPath(APath, QStringLiteral("a step has no name"));
  step.Name = AText;
  return step;
}

// Only the first step can be a descendant step. An empty path, a trailing '/' or '//' inside the
// path gives an empty part and so "a step has no name".
QList<TPathStep> ParsePath(const QString& APath)
{
  QString rest = APath;
  TStepKind first = skChild;
  if (rest.startsWith(QLatin1String(".//"))) {
    first = skDescendant;
    rest.remove(0, 3);
  } else if (rest.startsWith(QLatin1String("./"))) {
    rest.remove(0, 2);
  }
  QList<TPathStep> steps;
  const QStringList parts = rest.split(QLatin1Char('/'));
  for (int i = 0; i < parts.size(); ++i) {
    steps.append(ParseStep(APath, parts.at(i), i == 0 ? first : skChild));
    if (steps.last().Kind == skAttribute && i + 1 < parts.size())
      BadPath(APath, QStringLiteral("an attribute is the last step"));
  }
  return steps;
}

// Paths are few and constant; each thread keeps the ones it has parsed.
const QList<TPathStep>& CompiledPath(const QString& APath)
{
  // A path that fails to parse raises before the insert, so it is not cached and is reported again
  // at each use.
  thread_local QHash<QString, QList<TPathStep>> cache;
  auto it = cache.constFind(APath);
  if (it == cache.constEnd())
    it = cache.insert(APath, ParsePath(APath));
  return *it;
}

bool Matches(const QDomElement& AElement, const TPathStep& AStep)
{
  // hasAttribute keeps a condition on an empty value, [@a=''], from matching elements that lack
  // the attribute.
  return AElement.tagName() == AStep.Name &&
         (AStep.ConditionAttribute.isEmpty() ||
          (AElement.hasAttribute(AStep.ConditionAttribute) &&
           AElement.attribute(AStep.ConditionAttribute) == AStep.ConditionValue));
}

// Pre-order: a match comes before its own descendants, and the children of a match are searched
// too, so nested elements of the same name are all returned.
void AddDescendants(const QDomNode& ANode, const TPathStep& AStep, QList<QDomNode>& AResult)
{
  for (QDomElement child = ANode.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    if (Matches(child, AStep))
      AResult.append(child);
    AddDescendants(child, AStep, AResult);
  }
}

void ApplyStep(const QDomNode& ANode, const TPathStep& AStep, QList<QDomNode>& AResult)
{
  switch (AStep.Kind) {
  // The document element's parent is the document node, so .. from it gives the document; a node
  // without a parent adds nothing.
  case skParent:
    if (!ANode.parentNode().isNull())
      AResult.append(ANode.parentNode());
    break;
  case skAttribute:
    if (ANode.isElement() && ANode.toElement().hasAttribute(AStep.Name))
      AResult.append(ANode.toElement().attributeNode(AStep.Name));
    break;
  case skDescendant:
    AddDescendants(ANode, AStep, AResult);
    break;
  case skChild:
    for (QDomElement child = ANode.firstChildElement(AStep.Name); !child.isNull();
         child = child.nextSiblingElement(AStep.Name))
      if (Matches(child, AStep))
        AResult.append(child);
    break;
  }
}

}  // namespace

QList<QDomNode> SelectXMLNodes(const QDomNode& AContext, const QString& APath)
{
  QList<QDomNode> nodes;
  // A null context returns before the path is parsed, so an invalid path is not reported then.
  if (AContext.isNull())
    return nodes;
  nodes.append(AContext);
  for (const TPathStep& step : CompiledPath(APath)) {
    QList<QDomNode> next;
    for (const QDomNode& node : std::as_const(nodes))
      ApplyStep(node, step, next);
    nodes.swap(next);
    if (nodes.isEmpty())
      break;
  }
  return nodes;
}

namespace {

// Depth first, in the order SelectXMLNodes lists its nodes, stopping at the first: values are read by
// the thousand, and most paths are a child or two.
QDomNode FirstMatch(const QDomNode& ANode, const QList<TPathStep>& ASteps, qsizetype AStep)
{
  if (AStep == ASteps.size())
    return ANode;
  const TPathStep& step = ASteps.at(AStep);
  switch (step.Kind) {
  case skChild:
    for (QDomElement child = ANode.firstChildElement(step.Name); !child.isNull();
         child = child.nextSiblingElement(step.Name))
      if (Matches(child, step))
        if (QDomNode found = FirstMatch(child, ASteps, AStep + 1); !found.isNull())
          return found;
    return QDomNode();
  // The parser lets an attribute be only the last step; here any other place selects nothing.
  case skAttribute:
    return AStep + 1 == ASteps.size() && ANode.isElement() && ANode.toElement().hasAttribute(step.Name)
             ? QDomNode(ANode.toElement().attributeNode(step.Name))
             : QDomNode();
  // Parent and descendant steps build their candidates through ApplyStep, then each candidate is
  // followed in turn.
  default: {
    QList<QDomNode> next;
    ApplyStep(ANode, step, next);
    for (const QDomNode& node : std::as_const(next))
      if (QDomNode found = FirstMatch(node, ASteps, AStep + 1); !found.isNull())
        return found;
    return QDomNode();
  }
  }
}

}  // namespace

QDomNode SelectXMLNode(const QDomNode& AContext, const QString& APath)
{
  if (AContext.isNull())
    return QDomNode();
  return FirstMatch(AContext, CompiledPath(APath), 0);
}

QString XMLNodeText(const QDomNode& ANode)
{
  if (ANode.isAttr())
    return ANode.toAttr().value();
  if (ANode.isElement())
    return ANode.toElement().text();
  // Element text is the concatenation of all text below it; text and CDATA nodes give their own
  // value.
  return ANode.isNull() ? QString() : ANode.nodeValue();
}
