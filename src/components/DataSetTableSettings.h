#pragma once
// The table settings of the dataset layer: each configured table owns the dataset its processor creates
// for it (or, for a table standing for a dataset-typed field, a dataset bound to that field) and the
// datasets of its dataset-typed fields.
#include "host/dataset/MemDataSet.h"
#include "src/components/DataTableSettings.h"
#include "src/components/XMLFieldList.h"

#include <map>
#include <memory>

class TCustomDataSetImportPreProcessor;

class TDataSetTableSettings : public TDataTableSettings {
public:
  TDataSetTableSettings(TCustomImportPreProcessor* AProcessor, const QString& ADetailConfigPartName,
                        TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent);
  ~TDataSetTableSettings() override;

  static TDataTableSettings* CreateInstance(TCustomImportPreProcessor* AProcessor, const QString& ADetailConfigPartName,
                                            TXMLPreProcessorFunction AFunction, TDataTableSettings* AParent);

  // [<prefix>DB] Query and TableName, through the function-macro evaluation.
  QString Query() const;
  QString TableName() const;
  TDataSetTableSettings* DataSetParent() const { return static_cast<TDataSetTableSettings*>(Parent()); }
  TMemDataSet* DataSet() const { return FDataSet.get(); }
  // Binds the filter expressions to ADataSet's fields and takes it over.
  void SetDataSet(std::unique_ptr<TMemDataSet> ADataSet);
  bool IsNestedDataSet() const { return FIsNestedDataSet; }
  bool IsValidDataSetFilterRecord() { return FilterExpressions().AcceptsRecord(); }
  // The dataset of a dataset-typed field of this table's dataset, made and kept on first use.
  TMemDataSet* ChildDataSet(TField* AField);

  // The field list last built for a dataset of this table, kept with the fields it was built from: a
  // detail part is written once per master record.
  TXMLFieldListCache& FieldListCache() { return FFieldListCache; }

  TDateTime ProcessStartDate() const;
  void SetProcessStartDate(TDateTime ADate) { FProcessStartDate = ADate; }

protected:
  void LoadSettings(TXMLPreProcessorFunction AFunction) override;
  void LoadDetails() override;

private:
  TCustomDataSetImportPreProcessor* Processor() const;
  void LoadNestedDetails();

  // Members go in reverse order: the child datasets before the dataset they are bound to.
  std::unique_ptr<TMemDataSet> FDataSet;
  std::map<QString, std::unique_ptr<TMemDataSet>> FChildDataSet;
  bool FIsNestedDataSet = false;
  TDateTime FProcessStartDate = MinDateTime;
  TXMLFieldListCache FFieldListCache;
};
