#pragma once
// Named values handed across the pre-processor interface (the options of a run).
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/Interfaces.h"

#include <QString>
#include <QVariant>

class NWM_QVXML_EXPORT INamedVariantListData : public virtual IInterface {
public:
  NWM_IID("{689834AE-25E9-4A35-83BD-B8ADF0434C5C}");
  virtual int GetCount() = 0;
  virtual QString GetName(int AIndex) = 0;
  virtual QVariant GetValue(int AIndex) = 0;
  // Null when there is no value of that name (names without regard to case).
  virtual QVariant GetValueByName(const QString& AName) = 0;
};
