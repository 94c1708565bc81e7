#pragma once
// A named-value list that its user may change: scripts fill one to hand extra values to a booking.
#include "host/qvxml/INamedVariantListData.h"

class NWM_QVXML_EXPORT IWritableNamedVariantListData : public virtual IInterface {
public:
  NWM_IID("{91F718CD-EB38-4B40-8F06-A09C1ED8CDDF}");
  // Sets the value of that name (names without regard to case), appending it when there is none.
  virtual void SetValueByName(const QString& AName, const QVariant& AValue) = 0;
  // Index out of range raises EListError.
  virtual void SetValueByIndex(int AIndex, const QVariant& AValue) = 0;
  // Appends a value, even when the name is there already; answers its index.
  virtual int Append(const QString& AName, const QVariant& AValue) = 0;
};
