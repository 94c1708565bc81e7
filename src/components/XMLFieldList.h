#pragma once
// The fields of one table as QVXML attributes: attribute name, dataset field and value type. Built from
// the table's [Mapping] (field=attribute; "@Parent:" + name for the parent table's fields; field ":"
// sub-field for the fields of a dataset-typed field) and [DataFormats] (attribute=type name).
#include "host/dataset/FieldTypes.h"

#include <QString>

#include <vector>

class TField;
class TMemDataSet;

struct TXMLFieldData {
  QString FXMLFieldName;
  TField* FField = nullptr;
  TFieldType FDataType = ftUnknown;  // ftUnknown: written as text
  int FDataSetFieldIndex = -1;
  bool FIsChildField = false;        // a field of a dataset-typed field's dataset
  bool FIsParentField = false;
  TMemDataSet* FDataSet = nullptr;
};

class TXMLFieldList {
public:
  void Clear() { FItems.clear(); }
  void Add(const TXMLFieldData& AData) { FItems.push_back(AData); }
  int Count() const { return int(FItems.size()); }
  const TXMLFieldData& Items(int AIndex) const { return FItems.at(AIndex); }
  // The field index of the first entry with that attribute name, or -1.
  int GetDatasetFieldIndexByXMLFieldName(const QString& AName) const;

private:
  std::vector<TXMLFieldData> FItems;
};

// A field list with the fields it was built from (the dataset's and its parent's, in order, and their
// names): it stands as long as the same fields are there.
struct TXMLFieldListCache {
  TXMLFieldList List;
  std::vector<const TField*> Fields;
  std::vector<QString> Names;
  bool Valid = false;
};
