/*
 * Builds a token edit's text from one column of a record set.
 */
#include "host/data/CVBLookupTokenEditProperties.h"

#include "host/data/QVCustomRecordSet.h"

#include <QStringList>

QString TCVBLookupTokenEditProperties::LookupDataToEditValue(const TQVCustomRecordSet& AData, const QString& AField,
                                                             const std::function<bool(int ARecNo)>& AAccept) {
  QStringList tokens;
  for (int row = 0; row < AData.RecordCount(); ++row) {
    if (AAccept && !AAccept(row)) continue;
    const QVariant value = AData.Value(row, AField);
    // Null and blank values become empty tokens and are dropped.
    const QString token = value.isNull() ? QString() : value.toString().trimmed();
    // Duplicates are compared after trimming and with exact case. The first occurrence keeps its
    // place: 3, 17, 3, 4 gives "3;17;4".
    if (!token.isEmpty() && !tokens.contains(token)) tokens.append(token);
  }
  return tokens.join(Separator);
}
