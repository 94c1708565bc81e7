#pragma once
// Node selection on Qt's DOM by a small path language, relative to a context node:
//   name          the child elements of that name        a/b     steps through child elements
//   ./a/b         the same, written from the context     ..      the parent
//   .//name       every descendant element of that name  @name   an attribute (as the last step)
//   name[@attr="value"]   children of that name whose attribute has that value (' quotes too)
// Names are compared exactly. Anything else raises Exception naming the path.
#include "host/dataset/DataSetExport.h"

#include <QDomNode>
#include <QList>
#include <QString>

// The nodes selected, in document order per step.
NWM_DATASET_EXPORT QList<QDomNode> SelectXMLNodes(const QDomNode& AContext, const QString& APath);
// The first node selected, or a null node.
NWM_DATASET_EXPORT QDomNode SelectXMLNode(const QDomNode& AContext, const QString& APath);
// An attribute's value, an element's text content; empty for a null node.
NWM_DATASET_EXPORT QString XMLNodeText(const QDomNode& ANode);
