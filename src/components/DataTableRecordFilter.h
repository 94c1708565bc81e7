#pragma once
// A table's export filter expressions handed to the host as its record filter: each expression tests
// the host record's field of its name (any case); a record without that field is not tested by it.
#include "host/qvxml/IQVXMLWriter.h"

class TFilterExpressions;

class TDataTableRecordFilter : public TInterfacedObject, public IQVXMLRecordFilter {
public:
  explicit TDataTableRecordFilter(const TFilterExpressions& AExpressions) : FExpressions(AExpressions) {}
  bool AcceptRecord(const TXMLDataStore& AFields) override;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  const TFilterExpressions& FExpressions;
};
