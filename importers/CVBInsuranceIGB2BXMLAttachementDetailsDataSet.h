#pragma once
// The dataset of "attachements": the billing document and the attachments of the billing file its
// master row came from. It reads no files; it is bound for every master record and refilled when it opens.
#include "importers/CVBInsuranceIGB2BXMLDataSet.h"

class TCVBInsuranceIGB2BXMLAttachementDetailsDataSet : public TCVBInsuranceIGB2BXMLDataSet {
public:
  using TCVBInsuranceIGB2BXMLDataSet::TCVBInsuranceIGB2BXMLDataSet;

  // Closes the dataset and binds it to the billing document element AValue.
  void SetRootNode(double AIGB2BXMLVersion, const QDomNode& AValue);

protected:
  // Raises Exception naming the table when no billing file was ever bound (no master in detail mode 1).
  void LoadContent() override;

private:
  void AppendAttachement(const QDomNode& ANode, const QString& AKind);

  QDomNode FRootNode;
  bool FBound = false;
};
