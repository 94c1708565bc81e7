#pragma once
// The general calculation module's part of the QVXML data import: received commissions
// ("nwm_contractrecord") and their details ("nwm_contractrecord_detail", nested in a commission).
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/QVXMLImportContainer.h"

class TdmCalvaneMain;

// The commission the following detail items belong to; -1 when there is none.
class TImportHelper : public TQVContextObject {
public:
  qint64 FContractRecordID = -1;
  // The commissions the part took (inserted or updated), matched to their contracts at its end.
  QList<qint64> FTaken;
};

class TNWMCalcQVXMLImportContext : public TCustomXMLImportProcessor {
public:
  // Declares the container's parts and binds its events.
  TNWMCalcQVXMLImportContext(TdmCalvaneMain* AOwner, TQVXMLImportContainer& AContainer);

  TImportHelper& GetHelper();
  // Deletes every detail of that commission.
  void DeleteCommissionDetails(qint64 ACommissionRecordID);

  void QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData);
  void QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler);
  void QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  static void QVXMLImportContainerGetFields(const QString& APart, QStringList& AFields);
  void QVXMLImportContainerGetFieldCaption(const QString& AFieldName, QString& ACaption) const;

private:
  TdmCalvaneMain* FOwner;
};
