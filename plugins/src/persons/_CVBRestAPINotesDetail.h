#pragma once
// The notes detail of a master table: the shared note store keeps the notes of every table, told apart by
// "sqltable". A notes detail is served only with that filter: without a record set it is left out.
#include "host/data/QVCustomRecordSet.h"
#include "host/data/SchemaFilters.h"

#include <QString>

template <class THandler>
void InitNotesDetail(THandler& AHandler, TQVCustomRecordSet* ANotes, const QString& AName, const QString& AMaster) {
  if (!ANotes) {
    AHandler.WithdrawDetail(AName);
    return;
  }
  ANotes->Filters().AddFilter(QStringLiteral("sqltable"), AMaster);
  ANotes->AddSchemaVariable(QStringLiteral("sqltable"), AMaster);
}
