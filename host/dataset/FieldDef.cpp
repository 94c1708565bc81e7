/*
 * Builds field definitions and the lists that hold them. Each TFieldDef owns its own list of child
 * definitions, so copying a definition copies the whole nested tree, and assignment copies into
 * the existing list instead of replacing it. TFieldDefs::Add refuses empty and repeated names,
 * using the case-insensitive IndexOf.
 */
#include "host/dataset/FieldDef.h"

#include "host/rtl/Exceptions.h"

TFieldDef::TFieldDef(const QString& AName, TFieldType AType, int ASize)
  : FName(AName), FDataType(AType), FSize(ASize), FChildDefs(std::make_unique<TFieldDefs>())
{
}

// Each copy gets its own child list built from the other's items, so later Adds to one copy's
// children leave the other unchanged.
TFieldDef::TFieldDef(const TFieldDef& AOther)
  : FName(AOther.FName), FDataType(AOther.FDataType), FSize(AOther.FSize),
    FChildDefs(std::make_unique<TFieldDefs>(*AOther.FChildDefs))
{
}

TFieldDef& TFieldDef::operator=(const TFieldDef& AOther)
{
  if (this != &AOther) {
    FName = AOther.FName;
    FDataType = AOther.FDataType;
    FSize = AOther.FSize;
    *FChildDefs = *AOther.FChildDefs;
  }
  return *this;
}

TFieldDef::~TFieldDef() = default;

const TFieldDefs& TFieldDef::ChildDefs() const
{
  return *FChildDefs;
}

TFieldDefs& TFieldDef::ChildDefs()
{
  return *FChildDefs;
}

TFieldDef& TFieldDefs::Add(const QString& AName, TFieldType AType, int ASize)
{
  if (AName.isEmpty())
    throw Exception(QStringLiteral("A field needs a name"));
  // Duplicates are matched without regard to case: with "Name" present, Add("NAME") throws.
  if (IndexOf(AName) >= 0)
    throw Exception(QStringLiteral("Duplicate field name '%1'").arg(AName));
  FItems.push_back(TFieldDef(AName, AType, ASize));
  return FItems.back();
}

int TFieldDefs::IndexOf(const QString& AName) const
{
  // Case-insensitive equality folds character by character, so the lengths must match: a cheap test first.
  for (int i = 0; i < Count(); ++i) {
    const QString& name = FItems[i].Name();
    if (name.size() == AName.size() && name.compare(AName, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& AName) const
{
  const int index = IndexOf(AName);
  // at() is reached only with an index IndexOf found, so it cannot throw; an absent name gives
  // nullptr.
  return index < 0 ? nullptr : &FItems.at(index);
}
