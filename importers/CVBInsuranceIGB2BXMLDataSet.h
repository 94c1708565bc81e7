#pragma once
// The dataset of the IGB2B tables "commissions" (one row per commission statement of a contract) and
// "billing" (one row per billing file); the base of the two detail datasets. The fields are the
// table's (a table it does not know gets none); every row keeps what its detail tables read.
#include "importers/IGB2BRowSource.h"
#include "src/components/CustomOXmlFilesDataSet.h"

#include <memory>

class TCVBInsuranceIGB2BXMLDataSet : public TCustomOXmlFilesDataSet {
public:
  explicit TCVBInsuranceIGB2BXMLDataSet(const QString& AName = {});

  static std::unique_ptr<TCustomFilesDataSet> CreateInstance();

  bool BrokenXSLTImportFix() const { return FBrokenXSLTImportFix; }
  void SetBrokenXSLTImportFix(bool AValue) { FBrokenXSLTImportFix = AValue; }
  double IGB2BXMLVersion() const { return FIGB2BXMLVersion; }
  // What the detail tables of the current record read (taken from a statement for "commissions", from the
  // document element for "billing").
  const TIGB2BRowSource& CurRowSource() const;

protected:
  int FieldDecimals(const QString& AFieldName) const override;
  void DefineVirtualTableFields() override;
  void ImportDocument(QDomDocument& ADocument) override;
  QStringList RecordElementNames() const override;
  bool ImportRecord(QDomDocument& ADocument, QDomElement& ARecord) override;
  void DoAfterClose() override;
  void DropFileRows() override;

  // Values shared with the detail datasets; AVersion decides the band.
  void SetHeaderValues(const QDomElement& AHeader, double AVersion);
  void SetCustomerValues(const QDomElement& ANode, double AVersion);
  void SetStatementValues(const QDomNode& ANode, double AVersion);
  void SetStatementValues(const TIGB2BLine& ALine, double AVersion);
  // Sets the field from the node APath selects, when both exist.
  void SetValue(const QDomNode& ANode, const QString& APath, const char* AFieldName);
  // The header's "versionRec" (child, else attribute) as a number.
  static double ReadVersion(const QDomElement& AHeader);

  // The source of the record just posted.
  void SetRowSource(TIGB2BRowSource ASource);
  // A reader for the sources of one document's rows.
  static TIGB2BRowSourceReader NewRowSourceReader();

  bool FBrokenXSLTImportFix = false;
  double FIGB2BXMLVersion = 0;

private:
  void ImportCommission(const QDomElement& ARoot);
  // The header, version, period and source reader of a commission file: read once per import, before
  // its first contract.
  void StartCommission(const QDomElement& ARoot);
  void ImportBilling(const QDomElement& ARoot);
  void ImportContract(const QDomElement& AContract, const QDomElement& AHeader, const QDomElement& AExchangeDates,
                      TIGB2BRowSourceReader& ASources);
  void AppendStatementRow(const QDomNode& AStatement, const QDomElement& AContract, const QDomElement& AHeader,
                          const QDomElement& AExchangeDates, TIGB2BRowSourceReader& ASources);
  void SetTypeRec(const QDomElement& AHeader, double AVersion);
  void SetBillingValues(const QDomElement& ARoot, double AVersion);
  QDomElement Header(const QDomElement& ARoot) const;

  // The field of that name (a literal of the tables' field lists), found once.
  TField* Field(const char* AName);

  std::vector<TIGB2BRowSource> FRowSources;  // by record number - 1
  std::vector<std::pair<const char*, TField*>> FFields;
  // The header's values as the first statement row of a document got them: every row of the document
  // has the same (texts and an integer).
  std::vector<std::pair<TField*, QVariant>> FHeaderValues;
  bool FHeaderRead = false;
  // The commission file being read (StartCommission) and what of it its contracts read.
  struct TCommissionFile {
    QDomElement Header;
    QDomElement ExchangeDates;
    QString ContractName;
    int PeriodElements = 0;  // the elements that could name the period, when the first contract was read
    std::unique_ptr<TIGB2BRowSourceReader> Sources;
  };
  std::unique_ptr<TCommissionFile> FCommission;
};
