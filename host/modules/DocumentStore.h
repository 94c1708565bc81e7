#pragma once
// Stores a file to a document target: builds the attribute values from name=value pairs (a target
// property by its identifier, any other name an attribute of the document) and hands them to the target.
#include "host/modules/ModulesExport.h"

#include <QList>
#include <QPair>
#include <QString>

class NWM_MODULES_EXPORT TDocumentStore {
public:
  // Answers where the document went. Refused (Exception, the file stays): an unknown target, a missing
  // file, a look-up property without a whole number above 0, a value that is not in its property's list;
  // and whatever the target refuses.
  static QString Store(const QString& ATargetIdentifier, const QList<QPair<QString, QString>>& AValues, const QString& AFileName,
                       bool AMoveDocument);
};
