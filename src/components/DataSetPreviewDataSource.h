#pragma once
// What the host's import preview shows of a table: the dataset's fields followed by the parts of its
// split fields. The host counts records from 0, the dataset from 1. No exception leaves it: a failed
// call answers a neutral value and keeps the first error for GetErrorText.
#include "host/qvxml/IXMLPreProcessor.h"
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QPair>

class TCustomDataSetImportPreProcessor;
class TFieldSplitting;
class TMemDataSet;

class TDataSetPreviewDataSource : public TInterfacedObject, public IXMLPreProcessorPreviewDataSource {
public:
  TDataSetPreviewDataSource(TCustomDataSetImportPreProcessor* AOwner, TMemDataSet* ADataSet,
                            const QStringList& AFieldMapping, const TFieldSplitting& AFieldSplitting,
                            const QString& APartIdent);

  int GetFieldCount() override;
  QString GetFieldName(int AIndex) override;
  QString GetFieldCaption(int AIndex) override;
  int GetRecordCount() override;
  bool GetValue(int ARecordIndex, int AFieldIndex, QVariant& AValue) override;
  QStringList GetFieldMapping() override { return FFieldMapping; }
  QString GetPartIdent() override { return FPartIdent; }
  QString GetErrorText() override { return FErrorText; }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  void Fail(const QString& AText);

  TCustomDataSetImportPreProcessor* FOwner;
  TMemDataSet* FDataSet;
  QStringList FFieldMapping;
  const TFieldSplitting& FFieldSplitting;
  QString FPartIdent;
  int FZeroRecNoOffset = 1;
  QList<QPair<int, int>> FSplitFieldArray;  // split field index in FFieldSplitting, part index
  int FSplitFieldIndexStart;
  QString FErrorText;
};
