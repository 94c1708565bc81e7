#pragma once
// The dataset of "commissiondetails": the detail lines of the statement its master row came from. It
// reads no files; it is bound to a statement for every master record and refilled when it opens.
#include "importers/CVBInsuranceIGB2BXMLDataSet.h"

class TCVBInsuranceIGB2BXMLStatementDetailsDataSet : public TCVBInsuranceIGB2BXMLDataSet {
public:
  using TCVBInsuranceIGB2BXMLDataSet::TCVBInsuranceIGB2BXMLDataSet;

  // Closes the dataset and binds it to the statement of a file of that version that AValue was read from.
  void SetRootStatement(double AIGB2BXMLVersion, const TIGB2BRowSource& AValue);

protected:
  // Raises Exception naming the table when no statement was ever bound (no master in detail mode 1).
  void LoadContent() override;

private:
  const std::vector<TIGB2BLine>* CandidateLines() const;

  TIGB2BRowSource FRootStatement;
  bool FBound = false;
};
