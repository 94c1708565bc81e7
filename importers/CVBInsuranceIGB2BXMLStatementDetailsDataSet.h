#pragma once
// The dataset of "commissiondetails": the detail lines of the statement its master row came from. It
// reads no files; it is bound to a statement for every master record and refilled when it opens.
#include "importers/CVBInsuranceIGB2BXMLDataSet.h"

class TCVBInsuranceIGB2BXMLStatementDetailsDataSet : public TCVBInsuranceIGB2BXMLDataSet {
public:
  using TCVBInsuranceIGB2BXMLDataSet::TCVBInsuranceIGB2BXMLDataSet;

  // Closes the dataset and binds it to the statement AValue of a file of that version.
  void SetRootStatementNode(double AIGB2BXMLVersion, const QDomNode& AValue);

protected:
  // Raises Exception naming the table when no statement was ever bound (no master in detail mode 1).
  void LoadContent() override;

private:
  QDomNode FRootStatementNode;
  bool FBound = false;
};
