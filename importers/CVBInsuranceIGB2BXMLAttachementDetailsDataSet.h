#pragma once
// The dataset of "attachements": the billing document and the attachments of the billing file its
// master row came from. It reads no files; it is bound for every master record and refilled when it opens.
#include "importers/CVBInsuranceIGB2BXMLDataSet.h"

class TCVBInsuranceIGB2BXMLAttachementDetailsDataSet : public TCVBInsuranceIGB2BXMLDataSet {
public:
  using TCVBInsuranceIGB2BXMLDataSet::TCVBInsuranceIGB2BXMLDataSet;

  // Closes the dataset and binds it to the attachments read from a billing file's document element.
  void SetRoot(double AIGB2BXMLVersion, const TIGB2BRowSource& AValue);

protected:
  // Raises Exception naming the table when no billing file was ever bound (no master in detail mode 1).
  void LoadContent() override;

private:
  void AppendAttachement(const TIGB2BAttachement& AAttachement);

  std::vector<TIGB2BAttachement> FAttachements;
  bool FBound = false;
};
