#include "plugins/src/generalcalc/_NWMCalcQVXMLImportContext.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

namespace {
const QString HelperName = QStringLiteral("ImportHelper");
const QString CommissionPart = QStringLiteral("nwm_contractrecord");
const QString DetailPart = QStringLiteral("nwm_contractrecord_detail");
const QString SourceField = QStringLiteral("nwm_contractrecord_source");
const QString IdentField = QStringLiteral("nwm_contractrecord_ident");

bool Present(const TXMLDataStore& AData, const QString& AName) { return AData.IndexOf(AName) >= 0; }
}  // namespace

TNWMCalcQVXMLImportContext::TNWMCalcQVXMLImportContext(TdmCalvaneMain* AOwner, TQVXMLImportContainer& AContainer)
  : TCustomXMLImportProcessor(AOwner), FOwner(AOwner)
{
  TQVXMLImportPart commissions;
  commissions.Identifier = CommissionPart;
  commissions.Caption = FOwner->GetText(QStringLiteral("QVX_nwm_contractrecord"));
  commissions.ExportByDefault = false;
  commissions.Exportable = false;
  commissions.TranslationSchema = QStringLiteral("nwmgc_commissions");
  TQVXMLImportPart details;
  details.Identifier = DetailPart;
  details.Caption = FOwner->GetText(QStringLiteral("QVX_nwm_contractrecord_detail"));
  details.ExportByDefault = false;
  details.Exportable = false;
  details.TranslationSchema = QStringLiteral("nwmgc_commission_details_qvxml");
  AContainer.Parts() = {commissions, details};
  // A line's flags are its users' (not approved, assigned by hand): a statement imported again keeps them.
  SetFieldOptions(QStringLiteral("nwm_contractrecord_item"), QStringLiteral("recordflags"), xfoKeepExisting);
  // The customer's name parts make "customername".
  SetConsumedAttributes(QStringLiteral("nwm_contractrecord_item"),
                        {QStringLiteral("customercompanyname"), QStringLiteral("customerfirstname"), QStringLiteral("customerlastname")});
  AContainer.OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    QVXMLImportContainerBeginPart(APart, AData);
  };
  AContainer.OnEndPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart) { QVXMLImportContainerEndPart(APart); };
  AContainer.OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                   const TXMLDataStore& AData) { QVXMLImportContainerImportData(APart, AName, AData); };
  AContainer.OnEndChildPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName) {
    QVXMLImportContainerEndChildPart(AName);
  };
  AContainer.OnGetFields = [](TQVXMLImportContainer&, const QString& APart, QStringList& AFields, bool) {
    QVXMLImportContainerGetFields(APart, AFields);
  };
  AContainer.OnGetFieldCaption = [this](TQVXMLImportContainer&, const QString&, const QString& AField, QString& ACaption) {
    QVXMLImportContainerGetFieldCaption(AField, ACaption);
  };
}

TImportHelper& TNWMCalcQVXMLImportContext::GetHelper()
{
  if (auto* helper = Context().ByNameAs<TImportHelper>(HelperName))
    return *helper;
  auto helper = std::make_unique<TImportHelper>();
  TImportHelper& result = *helper;
  Context().AddObject(HelperName, std::move(helper));
  return result;
}

void TNWMCalcQVXMLImportContext::DeleteCommissionDetails(qint64 ACommissionRecordID, const QSet<qint64>& AKeep)
{
  TClientSQL sql(TQVXMLImportSession::Current() ? TQVXMLImportSession::Current()->Database() : HostDatabaseRef(),
                 QStringLiteral("nwmgc_commission_details"), csaDelete);
  sql.Filters().AddFilter(QStringLiteral("commissionid"), ACommissionRecordID);
  if (!AKeep.isEmpty()) {
    QVariantList kept;
    for (qint64 id : AKeep)
      kept << id;
    sql.Filters().AddFilter(QStringLiteral("id"), kept, qftNotIn);
  }
  sql.Execute();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData)
{
  // The context is new for every import: no detail reaches a commission of an earlier one.
  if (APartHandler.PartName() == CommissionPart) {
    GetHelper().FContractRecordID = -1;
    GetHelper().FTaken.clear();
    GetHelper().FContractNamed.clear();
  }
  BeginPart(APartHandler, AData, FOwner->GetText(QStringLiteral("QVX_") + APartHandler.PartName()), true);
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler)
{
  EndPart(APartHandler);
  // Details in a part of their own, after their commission's part.
  if (APartHandler.PartName() == DetailPart)
    ReplaceCommissionDetails();
  if (APartHandler.PartName() == CommissionPart) {
    // Matched as the run matches them: a line that finds no contract is kept, warned about and counted.
    TImportHelper& helper = GetHelper();
    TQVXMLImportSession& session = APartHandler.Session();
    const auto unmatched =
        FOwner->MatchImportedCommissions(helper.FTaken, session.VisibleRows(QStringLiteral("nwm_products")), session.UserLogin(),
                                         helper.FContractNamed);
    helper.FTaken.clear();
    helper.FContractNamed.clear();
    for (const auto& line : unmatched)
      APartHandler.Session().NoteUnmatched(CommissionPart, line.ID, line.Text, line.Warning);
  }
  IMainInterface* main = FOwner->MainInterface();
  if (FOwner->OnCommissionsImported && main && main->IsMainThread())
    FOwner->OnCommissionsImported(FOwner);
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName,
                                                                const TXMLDataStore& AData)
{
  TImportHelper& helper = GetHelper();
  if (AName == u"nwm_contractrecord_item") {
    // A failed item leaves no current commission behind.
    helper.FContractRecordID = -1;
    helper.FReimportDetails = false;
    helper.FDetailsNamed.clear();
    TXMLDataStore store;
    if (!Present(AData, QStringLiteral("amount")))
      store.Add(QStringLiteral("amount"), AData.Value(QStringLiteral("amountincome")));
    if (!Present(AData, QStringLiteral("amountincome")))
      store.Add(QStringLiteral("amountincome"), AData.Value(QStringLiteral("amount")));
    if (!Present(AData, QStringLiteral("customername"))) {
      QStringList parts;
      for (const char* name : {"customercompanyname", "customerfirstname", "customerlastname"})
        parts << AData.Value(QLatin1String(name));
      store.Add(QStringLiteral("customername"), parts.join(u' ').trimmed());
    }
    if (!Present(AData, QStringLiteral("recordflags")))
      store.Add(QStringLiteral("recordflags"), QStringLiteral("2"));
    const qint64 id = ImportData(APartHandler, AName, AData, QStringLiteral("nwmgc_commissions_qvxml"), SourceField,
                                 IdentField, FOwner->GetText(QStringLiteral("IDS_XMLCRIMP")), QStringLiteral("pnumber"),
                                 true, &store, false);
    helper.FContractRecordID = APartHandler.Session().LastTaken && id > 0 ? id : -1;
    if (helper.FContractRecordID > 0) {
      helper.FTaken.append(id);
      if (Present(AData, QStringLiteral("contractid")))
        helper.FContractNamed.insert(id);
    }
    return;
  }
  if (AName == DetailPart) {
    // The details are replaced: those the items name again are kept (found by their identity), the rest
    // are deleted once the commission's item ends.
    if (helper.FContractRecordID > 0 && AData.Value(QStringLiteral("qvxml_command")).toLower() == u"reimport")
      helper.FReimportDetails = true;
    return;
  }
  if (AName == u"nwm_contractrecord_detail_item") {
    if (helper.FContractRecordID <= 0)
      return;
    TXMLDataStore store;
    store.Add(QStringLiteral("commissionid"), QString::number(helper.FContractRecordID));
    store.Add(QStringLiteral("commissionid--refid"), QStringLiteral("value"));
    const qint64 id = ImportData(APartHandler, AName, AData, QStringLiteral("nwmgc_commission_details_qvxml"), SourceField,
                                 IdentField, FOwner->GetText(QStringLiteral("IDS_XMLCRDETIMP")), QStringLiteral("descr"),
                                 false, &store, false);
    if (id > 0)
      helper.FDetailsNamed.insert(id);
    return;
  }
  throw Exception(QStringLiteral("Unknown XML-Import-Part item: '") + AName + QStringLiteral("'!"));
}

void TNWMCalcQVXMLImportContext::ReplaceCommissionDetails()
{
  TImportHelper& helper = GetHelper();
  if (helper.FReimportDetails && helper.FContractRecordID > 0)
    DeleteCommissionDetails(helper.FContractRecordID, helper.FDetailsNamed);
  helper.FReimportDetails = false;
  helper.FDetailsNamed.clear();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerEndChildPart(const QString& AName)
{
  if (AName != u"nwm_contractrecord_item")
    return;
  TQVXMLImportSession* session = TQVXMLImportSession::Current();
  if (session && session->InTransaction()) {
    ReplaceCommissionDetails();
    return;
  }
  // The item failed and was rolled back: its commission is forgotten, its details are left as they were.
  TImportHelper& helper = GetHelper();
  helper.FContractRecordID = -1;
  helper.FReimportDetails = false;
  helper.FDetailsNamed.clear();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerGetFields(const QString& APart, QStringList& AFields)
{
  if (APart == CommissionPart || APart == DetailPart)
    AFields << SourceField << IdentField;
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerGetFieldCaption(const QString& AFieldName, QString& ACaption) const
{
  if (AFieldName == SourceField)
    ACaption = FOwner->GetText(QStringLiteral("IDF_qvxmlSource"));
  else if (AFieldName == IdentField)
    ACaption = FOwner->GetText(QStringLiteral("IDF_qvxmlIdent"));
}
