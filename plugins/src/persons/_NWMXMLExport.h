#pragma once
// The persons module's QVXML export: the container's export event writes the contracts, the combined
// customer and contract list, the payouts and a selling partner's statement (his customers, their
// contracts and his commission bookings), as the host's export asks for them.
#include "host/calc/CalcTypes.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <QStringList>

class IQVXMLWriter;
class TdmPluginQVNWMMain;

namespace NWMXMLExport {
// A contract's product texts as one strictly delimited text: a text holding the delimiter, a quote or a
// blank (or an empty one) is quoted, its quotes doubled.
QString JoinProductList(const QStringList& ATexts, QChar ADelimiter);

// Writes part APart into AWriter; false with AErrorText for a part without export. Other failures raise,
// after the part and its progress have ended.
bool ExportData(TdmPluginQVNWMMain& AOwner, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText);
}

// The state of one selling-partner export, reached from every nested write through the helper chain.
class TNWMRecordSetExportHelper : public TRecordSetExportHelper {
public:
  using TRecordSetExportHelper::TRecordSetExportHelper;
  // The root of the chain AHelper belongs to, which a selling-partner export makes of this class.
  static TNWMRecordSetExportHelper* RootHelper(TRecordSetExportHelper* AHelper);

  qint64 FCurrentSellingPartnerID = -1;
  TDateTime FPeriodEndDate = MinDateTime;
  TDateTime FPeriodBeginDate = MinDateTime;
  QString FCurrentContractCustomerName;
  QString FCurrentContractSocietyName;
  QString FCurrentContractNumber;
};

// The addresses of a selling partner's customers: the customers and insured persons of his contracts,
// the customers of the contracts his bookings belong to, the addresses he is responsible for, and his own.
class TCustomerBySellingPartnerRecordSet : public TQVRecordSet {
public:
  using TQVRecordSet::TQVRecordSet;
  // Adds those five conditions, as one OR group, to filters on a schema keyed by the address id.
  static void AddCustomerFilters(TDBSchemaFilters& AFilters, const QString& AKeyField, qint64 ASellingPartnerID);

  qint64 FSellingPartnerID = -1;

protected:
  void InternalSetFiltersToSchema(TDBSchemaFilters& AFilters) override;
};

// Bookings whose account type has the given function.
class TAccountByTypeExportRecordSet : public TQVRecordSet {
public:
  using TQVRecordSet::TQVRecordSet;

  TAccountFunction FAccountFunction = acfProfit;

protected:
  void InternalSetFiltersToSchema(TDBSchemaFilters& AFilters) override;
};
