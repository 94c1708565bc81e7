/*
 * Tests host records against the table's filter expressions, which it holds by reference, so it
 * sees later reloads and must not outlive them.
 */
#include "src/components/DataTableRecordFilter.h"

#include "host/dataset/FilterExpressions.h"
#include "host/qvxml/XMLDataStore.h"

bool TDataTableRecordFilter::GetInterface(const TGUID& AIID, void** AObj)
{
  // Answers IQVXMLRecordFilter itself and leaves every other interface to the base class.
  return GetInterfaceOf<IQVXMLRecordFilter>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

bool TDataTableRecordFilter::AcceptRecord(const TXMLDataStore& AFields)
{
  // No expressions accept every record. The first failing test rejects; a field name that occurs
  // twice in the record is tested on both values.
  for (int i = 0; i < FExpressions.Count(); ++i) {
    const TFilterExpressionItem& item = FExpressions.Items(i);
    for (int field = 0; field < AFields.Count(); ++field)
      if (AFields.Name(field).compare(item.FieldName(), Qt::CaseInsensitive) == 0 && !item.Accepts(AFields.Text(field)))
        return false;
  }
  return true;
}
