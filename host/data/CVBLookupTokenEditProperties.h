#pragma once
// The text of a token edit over a look-up field: the ids a multi-value field such as a contract's
// "aggproducts" holds. The text is the ids of the accepted rows, each once, in row order, joined by
// ";" ("3;17;4"); no row gives the empty text.
#include "host/data/DataExport.h"

#include <QString>
#include <functional>

class TQVCustomRecordSet;

class NWM_DATA_EXPORT TCVBLookupTokenEditProperties {
public:
  static constexpr QChar Separator{u';'};
  // AField's value of every row of AData that AAccept takes (every row without AAccept); empty
  // values are left out.
  static QString LookupDataToEditValue(const TQVCustomRecordSet& AData, const QString& AField,
                                       const std::function<bool(int ARecNo)>& AAccept = {});
};
