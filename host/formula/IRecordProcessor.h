#pragma once
// What every record processor answers: its collections by name and id, the record fields its
// collections read, and the schema of the records it works on.
#include "host/rtl/Interfaces.h"

#include <QString>
#include <QStringList>

class IRecordProcessor : public virtual IInterface {
public:
  NWM_IID("{E6CFB518-072B-4306-A00B-7E4138946EC5}");
  // -1 when no collection has that name (names match ignoring case).
  virtual qint64 Get_CollectionIDByName(const QString& AName) = 0;
  // Empty when the id names no collection.
  virtual QString Get_NameByCollectionID(qint64 AID) = 0;
  // Adds the record fields that the collections read (each once, ignoring case).
  virtual void Do_FillRequiredFields(QStringList& AFields) = 0;
  virtual QString Get_SchemaName() = 0;

protected:
  ~IRecordProcessor() = default;
};
