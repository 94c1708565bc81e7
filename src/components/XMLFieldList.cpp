/*
 * Looks up a dataset field index by attribute name; the first match wins.
 */
#include "src/components/XMLFieldList.h"

int TXMLFieldList::GetDatasetFieldIndexByXMLFieldName(const QString& AName) const
{
  for (const TXMLFieldData& data : FItems)
    if (data.FXMLFieldName == AName)
      return data.FDataSetFieldIndex;
  return -1;
}
