#pragma once
// The persons module's part of the QVXML data import: the container's parts, look-up handlers and
// events (contracts with customers, selling-partner statements, product types, typed products, shares
// and funds, premium invoices, frame-contract members, claims with their details and attachments).
// The parent ids of the current import follow the nesting of the document (TNWMImportHelper).
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/framework/CVBLang.h"

class TdmPluginQVNWMMain;

enum TNWMQVXMLAction { nwmxmlNone = 0, nwmxmlVPAccount = 1 };

class TNWMImportHelper : public TQVContextObject {
public:
  TNWMQVXMLAction FAction = nwmxmlNone;
  qint64 FCustomerID = -1;
  qint64 FContractID = -1;
  qint64 FContractInvoiceID = -1;
  qint64 FClaimID = -1;
  qint64 FProductTypeID = -1;

  // An id is set when it is greater than 0, and unset (-1) otherwise.
  static qint64 Id(qint64 AValue) { return AValue > 0 ? AValue : -1; }
};

class TNWMXMLImportContext : public TCustomXMLImportProcessor {
public:
  explicit TNWMXMLImportContext(TdmPluginQVNWMMain* AOwner);

  TNWMImportHelper& GetHelper();
  QString Text(const QString& AKey) const { return FLang.Text(AKey); }

  // The container's events.
  void QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData);
  void QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  void QVXMLImportContainerEndChildPart(TXMLImportPartHandler& APartHandler, const QString& AName);
  void QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler);
  void QVXMLImportContainerEndImport(TXMLImportPartHandler& APartHandler, const QString& AName);
  void QVXMLImportContainerGetFields(const QString& APart, QStringList& AFields, bool AIncludeReadOnly);
  void QVXMLImportContainerGetFieldCaption(const QString& APart, const QString& AFieldName, QString& ACaption);
  void QVXMLImportContainerLookupDataCustomFilter(const TQVXMLImportLookupHandlerItem& AItem, const TCatalogueField& AField,
                                                  TDBSchemaFilters& AFilters, const TXMLDataStore& AData);
  void QVXMLImportContainerLookupValueInserted(const TQVXMLImportLookupHandlerItem& AItem, const TCatalogueField& AField,
                                               qint64 ARowID, const TXMLDataStore& AData);

private:
  void DeclareParts();
  void ImportTableItem(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  void ImportContract(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  void ImportCustomerContract(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  qint64 ImportCustomerOfContractRow(const TXMLDataStore& AData, const QString& APrefix);
  void ImportContractRecord(const TXMLDataStore& AData);
  void ImportAttachment(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  void ImportContractTariffList(const QString& AList, qint64 AContractID);
  void ImportContractShareList(const QString& AList, const QString& ASourceField, qint64 AContractID);
  void AddContractProductList(qint64 AContractID, const QString& AProductList, qint64 AProductTypeID,
                              qint64 AContractSocietyID, bool AReplaceExisting);
  bool ShowOnce(const QString& AKey);
  QStringList SupplierAssignments();
  void NativeIds(const TXMLDataStore& AData, const QString& ASchema, const QString& AItemName, qint64& ASocietyID,
                 qint64& AProductTypeID);

  TdmPluginQVNWMMain* FOwner;
  TCVBLang FLang;
};
