/*
 * Each name is kept with its value as one pair, in the order the names first arrived. This one
 * list serves both the read-only interface and the writable interface. SetValueByName goes through
 * SetValue, so writing a name that already exists replaces its value rather than adding an entry.
 */
#pragma once
// The host's list of named values handed to a pre-processor as the options of a run.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/INamedVariantListData.h"
#include "host/qvxml/IWritableNamedVariantListData.h"

#include <QList>
#include <QPair>

class NWM_QVXML_EXPORT TNamedVariantList : public TInterfacedObject, public INamedVariantListData,
                                           public IWritableNamedVariantListData {
public:
  void SetValue(const QString& AName, const QVariant& AValue);

  int GetCount() override { return int(FValues.size()); }
  // QList::value returns a default-constructed pair for an index out of range, so this yields an
  // empty name instead of failing.
  QString GetName(int AIndex) override { return FValues.value(AIndex).first; }
  // An out-of-range index gives an invalid QVariant, which differs from SetValueByIndex's
  // EListError.
  QVariant GetValue(int AIndex) override { return FValues.value(AIndex).second; }
  QVariant GetValueByName(const QString& AName) override;

  void SetValueByName(const QString& AName, const QVariant& AValue) override { SetValue(AName, AValue); }
  void SetValueByIndex(int AIndex, const QVariant& AValue) override;
  int Append(const QString& AName, const QVariant& AValue) override;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  int IndexOf(const QString& AName) const;
  // The order of the entries is the index order seen by GetName, GetValue and SetValueByIndex.
  QList<QPair<QString, QVariant>> FValues;
};
