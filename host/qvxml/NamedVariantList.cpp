/*
 * Stores named QVariant values in insertion order and matches names without regard to case. A name
 * is looked up by a linear scan that returns the first match. SetValue replaces an existing entry
 * in place, while Append always adds a new one. Reading by index is lenient, but writing by index
 * throws.
 */
#include "host/qvxml/NamedVariantList.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

bool TNamedVariantList::GetInterface(const TGUID& AIID, void** AObj)
{
  // The two list-data interfaces are tried first, and only an unmatched AIID falls through to the
  // base object's lookup.
  return GetInterfaceOf<INamedVariantListData, IWritableNamedVariantListData>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

int TNamedVariantList::IndexOf(const QString& AName) const
{
  // This is a linear scan, and the earliest entry wins. If Append has added "Port" and then
  // "port", both resolve to index 0.
  for (int i = 0; i < FValues.size(); ++i)
    if (FValues[i].first.compare(AName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TNamedVariantList::SetValue(const QString& AName, const QVariant& AValue)
{
  const int index = IndexOf(AName);
  // A name already present in any case keeps its first spelling. After SetValue("Port", 1) and
  // then SetValue("PORT", 2), the list holds one entry, "Port" = 2.
  if (index < 0)
    FValues.append({AName, AValue});
  else
    FValues[index].second = AValue;
}

QVariant TNamedVariantList::GetValueByName(const QString& AName)
{
  const int index = IndexOf(AName);
  // An unknown name answers Null() rather than throwing.
  return index < 0 ? Null() : FValues[index].second;
}

void TNamedVariantList::SetValueByIndex(int AIndex, const QVariant& AValue)
{
  // Unlike GetValue, an out-of-range index here is an error, so no entry is ever added through an
  // index.
  if (AIndex < 0 || AIndex >= FValues.size())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
  FValues[AIndex].second = AValue;
}

int TNamedVariantList::Append(const QString& AName, const QVariant& AValue)
{
  // Append does no duplicate check, and GetValueByName only ever sees the first of the entries
  // with equal names.
  FValues.append({AName, AValue});
  return int(FValues.size()) - 1;
}
