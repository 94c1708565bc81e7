#pragma once
// The host's list of named values handed to a pre-processor as the options of a run.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/INamedVariantListData.h"

#include <QList>
#include <QPair>

class NWM_QVXML_EXPORT TNamedVariantList : public TInterfacedObject, public INamedVariantListData {
public:
  void SetValue(const QString& AName, const QVariant& AValue);

  int GetCount() override { return int(FValues.size()); }
  QString GetName(int AIndex) override { return FValues.value(AIndex).first; }
  QVariant GetValue(int AIndex) override { return FValues.value(AIndex).second; }
  QVariant GetValueByName(const QString& AName) override;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  int IndexOf(const QString& AName) const;
  QList<QPair<QString, QVariant>> FValues;
};
