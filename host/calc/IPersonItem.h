#pragma once
// One sales partner of a person structure. Items are owned by their structure: references are not
// counted, and an item is valid only while its structure keeps it.

#include "host/rtl/Interfaces.h"

#include <QString>

class IPersonItem : public virtual IInterface {
public:
  NWM_IID("{0271A3C2-7CEA-4BC3-B846-7C37D460EC66}");

  // ORDER: the operations keep the host's order.
  virtual qint64 GetBossID() = 0;
  virtual qint64 GetID() = 0;
  virtual QString GetAdvDetail(const QString& FieldName) = 0;
  virtual int GetLevel(int Kind, const QString& ModuleIdent, IPersonItem* OtherPerson) = 0;
  virtual QString GetCaption() = 0;
  virtual void AddAdvDetail(const QString& FieldName) = 0;
  virtual qint64 GetPersonCalcModeGroupDBID() = 0;

protected:
  ~IPersonItem() = default;
};
