#pragma once
// The definition of one field: name, type, size and, for a dataset-typed field, the definitions of the
// nested dataset's fields.
#include "host/dataset/DataSetExport.h"
#include "host/dataset/FieldTypes.h"

#include <QString>

#include <deque>

#include <memory>

class TFieldDefs;

class NWM_DATASET_EXPORT TFieldDef
{
public:
  TFieldDef(const QString& AName, TFieldType AType, int ASize = 0);
  TFieldDef(const TFieldDef& AOther);
  TFieldDef& operator=(const TFieldDef& AOther);
  ~TFieldDef();

  const QString& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }  // text fields: most characters kept; 0 means no limit
  const TFieldDefs& ChildDefs() const;
  TFieldDefs& ChildDefs();

private:
  QString FName;
  TFieldType FDataType;
  int FSize;
  // TFieldDefs is incomplete here: held by pointer, copied by the copy operations.
  std::unique_ptr<TFieldDefs> FChildDefs;
};

class NWM_DATASET_EXPORT TFieldDefs
{
public:
  int Count() const { return int(FItems.size()); }
  const TFieldDef& Items(int AIndex) const { return FItems.at(AIndex); }
  TFieldDef& Add(const QString& AName, TFieldType AType, int ASize = 0);
  // Names compare without regard to case; -1 when absent.
  int IndexOf(const QString& AName) const;
  const TFieldDef* Find(const QString& AName) const;
  void Clear() { FItems.clear(); }

private:
  // A deque: references handed out stay valid while items are added.
  std::deque<TFieldDef> FItems;
};
