#pragma once
// The record sets of the contract editor: one kept per product type, with the product type's initial
// state and the schema variables a new contract takes.
#include "host/framework/CVBNonModalRecordSet.h"

class TAddEditContractRecordSet : public TCVBNonModalRecordSet {
public:
  explicit TAddEditContractRecordSet(TDatabase& ADb);
  qint64 FDefaultContractStateID = -1;
  qint64 FProcuctTypeDBID = -1;

protected:
  void DoDefaultValuesLoaded(int RecNo) override;
};

class TContractRecordSetHost : public TCVBNonModalRecordSetHost {
public:
  using TCVBNonModalRecordSetHost::TCVBNonModalRecordSetHost;

protected:
  std::unique_ptr<TCVBNonModalRecordSet> CreateRecordSet() override { return std::make_unique<TAddEditContractRecordSet>(FDb); }
};
