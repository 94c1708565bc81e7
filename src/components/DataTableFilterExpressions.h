#pragma once
// The record filters of one table: [<prefix>FilterExpressionsImport] for an import,
// [<prefix>FilterExpressionsExport] for an export, one line field=expression each (docs/dataset.md).
#include "host/dataset/FilterExpressions.h"
#include "host/qvxml/QVXMLTypes.h"

class TMemIniFile;

class TDataTableFilterExpressions : public TFilterExpressions {
public:
  void LoadFromINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName, TXMLPreProcessorFunction AFunction);
};
