#include "_NWMXMLExport.h"

#include "_dmPluginQVNWMMain.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/rtl/Exceptions.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"

namespace {

// Ends the part and its progress however the export ends.
class TPartExport {
public:
  TPartExport(const QString& APart, bool AProgress) : FPart(APart) {
    TQVXMLExportContext::BeginPartExport(APart);
    IMainInterface* main = HostMainInterface();
    if (AProgress && main && main->Progress())
      FProgress = main->Progress()->Open(QStringLiteral("Export"), 0, 0, true);
  }
  ~TPartExport() {
    if (FProgress > 0)
      HostMainInterface()->Progress()->Close(FProgress);
    TQVXMLExportContext::EndPartExport(FPart);
  }
  int Progress() const { return FProgress; }

private:
  QString FPart;
  int FProgress = -1;
};

bool OnMainThread()
{
  IMainInterface* main = HostMainInterface();
  return main && main->IsMainThread();
}

// The values every contract row gains: an empty tariff list and its product list by name.
void AddContractValues(TdmPluginQVNWMMain& AOwner, const QString& APart, TWriteRecordSetState& AState)
{
  AState.Values->SetValue(QStringLiteral("contract_tarifflist"), QString());
  QString lookupField;
  const TLookupFieldValueMode mode =
      AState.Writer->GetLookupFieldExportMode(QStringLiteral("contract_productlist"), lookupField);
  Q_UNUSED(APart);
  AState.Values->SetValue(QStringLiteral("contract_productlist"),
                          AOwner.GetProductListOfContract(AState.RecordSet.AsInteger(QStringLiteral("id")), QLatin1Char(','),
                                                          int(mode), lookupField));
}

void ExportContracts(TdmPluginQVNWMMain& AOwner, const QString& APart, IQVXMLWriter* AWriter, bool ANested)
{
  TPartExport part(APart, OnMainThread());
  TQVRecordSet rows(HostDatabaseRef(), ANested ? QStringLiteral("nwm_products_allfields_customers_nested")
                                               : QStringLiteral("nwm_products_allfields"));
  ApplyXMLWriterFilter(rows, AWriter->Get_Params(APart), QStringLiteral("impsource"), true);
  TRecordSetExportHelper helper;
  WriteRecordSet(
      APart, APart + QStringLiteral("_item"), rows, AWriter,
      ANested ? QStringLiteral("contract_nwm_contract_source") : QStringLiteral("nwm_contract_source"),
      ANested ? QStringLiteral("contract_nwm_contract_ident") : QStringLiteral("nwm_contract_ident"),
      [&](TWriteRecordSetState& AState) {
        if (AState.Stage == wrsRowValues)
          AddContractValues(AOwner, APart, AState);
        else if (AState.Stage == wrsFieldName && ANested) {
          // The joined tables' columns are named by their table: the customer's and the contract's.
          const int dot = AState.FieldName.indexOf(QLatin1Char('.'));
          if (dot > 0) {
            const QString table = AState.FieldName.left(dot);
            const QString field = AState.FieldName.mid(dot + 1);
            if (table == u"adresses")
              *AState.OutputName = QStringLiteral("customer_") + field;
            else if (table == u"nwm_products")
              *AState.OutputName = QStringLiteral("contract_") + field;
          }
        }
      },
      part.Progress(), &helper);
}

void ExportPayouts(const QString& APart, IQVXMLWriter* AWriter)
{
  TPartExport part(APart, true);
  TQVRecordSet rows(HostDatabaseRef(), QStringLiteral("nwm_payoutrecords"));
  ApplyXMLWriterFilter(rows, AWriter->Get_Params(APart), QStringLiteral("impsource"), true);
  TRecordSetExportHelper helper;
  WriteRecordSet(APart, QStringLiteral("nwm_payout_item"), rows, AWriter, QStringLiteral("nwm_payout_source"),
                 QStringLiteral("nwm_payout_ident"), {}, part.Progress(), &helper);
}

}  // namespace

bool NWMXMLExport::ExportData(TdmPluginQVNWMMain& AOwner, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText)
{
  if (APart == u"nwm_payout")
    ExportPayouts(APart, AWriter);
  else if (APart == u"nwm_customercontract")
    ExportContracts(AOwner, APart, AWriter, true);
  else if (APart == u"nwm_contract")
    ExportContracts(AOwner, APart, AWriter, false);
  else {
    AErrorText = QStringLiteral("part '%1' has no export in this build").arg(APart);
    return false;
  }
  return true;
}

namespace {

QString IdListText(const QList<qint64>& AIDs)
{
  QStringList texts;
  for (const qint64 id : AIDs)
    texts << QString::number(id);
  return texts.join(QLatin1Char(','));
}

void RunExport(const QString& AMXCData, int ADataFmt, const QString& AFileName, const QString& APart, const QVariantMap& AVariables)
{
  TDataImportPlugin plugin;
  QString error;
  const bool ok = AMXCData.isEmpty()
                      ? plugin.ExportQVXML(AFileName, {APart}, error, AVariables)
                      : plugin.ExportQVXMLByDefinition(AMXCData, ADataFmt, AFileName, {APart}, error, AVariables);
  if (!ok && !error.isEmpty())
    throw Exception(error);
}

}  // namespace

void TdmPluginQVNWMMain::ExportQVXML(const QList<qint64>& AContractIDList, const QString& AFileName, const QString& AMXCData,
                                     int ADataFmt, const QString& APartName)
{
  if (!UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight, 0) || AContractIDList.isEmpty())
    return;
  RunExport(AMXCData, ADataFmt, AFileName, APartName.isEmpty() ? QStringLiteral("nwm_contract") : APartName,
            {{QStringLiteral("{EXPORTDBIDLIST}"), IdListText(AContractIDList)}});
}

void TdmPluginQVNWMMain::ExportPayOutQVXML(const TDBSchemaFilters* ASchemaFilters, const QString& AFileName, const QString& AMXCData,
                                           int ADataFmt, const QString& APartName, const QList<qint64>* AIDList)
{
  if (!UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight, 0) || (AIDList && AIDList->isEmpty()))
    return;
  QVariantMap variables;
  if (ASchemaFilters)
    variables.insert(QStringLiteral("{EXPORTFILTERS}"), QVariant::fromValue(*ASchemaFilters));
  if (AIDList)
    variables.insert(QStringLiteral("{EXPORTDBIDLIST}"), IdListText(*AIDList));
  RunExport(AMXCData, ADataFmt, AFileName, APartName.isEmpty() ? QStringLiteral("nwm_payout") : APartName, variables);
}
