#pragma once
// Columns the host keeps and nobody types: a key of ids, the row version, who made the row and when, the
// row's global id. Record windows and grids do not show them.
#include "host/data/CatalogueSchema.h"

inline bool IsHostField(const TCatalogueSchema& ASchema, const QString& AName) {
  static const QStringList host{TCatalogueSchema::RowVersionField(), QStringLiteral("creaid"), QStringLiteral("creadate"),
                                QStringLiteral("globalrecuid")};
  if (host.contains(AName, Qt::CaseInsensitive)) return true;
  // A key of ids (a code as key is typed by the user).
  const TCatalogueField* key = ASchema.HasKey() && AName.compare(ASchema.KeyField, Qt::CaseInsensitive) == 0 ? ASchema.FindField(AName) : nullptr;
  return key && key->Type == TDbType::Id;
}

