// Ship formats of the partner statements and the partner-account file ("*.cfxb") that another
// installation books into its own calculation run.
#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"
#include "_NWMStatementRunControl.h"

#include "host/calc/INWMStatementExport.h"
#include "host/data/AccessScope.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/UserRights.h"
#include "_NWMCalcLookups.h"
#include "host/modules/CurrenciesPlugin.h"
#include "plugins/src/shared/_SAXRecordSetAttributes.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Section names for the two record-set sections written into the partner-account document:
// contract bookings per downline partner, then the partner's own trades.
const QString ContractBookingsPart = QStringLiteral("forex_contbookings_vp");
const QString TradesPart = QStringLiteral("forex_trades_vp");
// Prefix of the fields joined in from the contract table. The product-account handler matches it
// ignoring case; the account handler matches it after lowercasing the name.
const QString JoinedContractField = QStringLiteral("nwm_products.");

// Dates as their day number (days since 30 December 1899, the fraction the time of day).
QString DateNumberText(TDateTime AValue, const TFormatSettings& ASettings)
{
  // The caller's settings are copied, so clearing the thousands separator affects only this text
  // and not the handler's shared format settings.
  TFormatSettings settings = ASettings;
  settings.ThousandSeparator = QChar();
  return FloatToStr(AValue, settings);
}

// Closes a record set when the step that opened it ends, however it ends.
struct TCloseOnLeave {
  // Holds only a reference, so the record set must outlive the guard. Brace initialisation ties
  // the Close to the end of the enclosing block or loop iteration.
  TQVCustomRecordSet& RecordSet;
  ~TCloseOnLeave() { RecordSet.Close(); }
};

// The statement for the host's programs: the report fields set, the file written whole or not at all.
class TNWMStatementExport : public TUncountedInterfacedObject, public INWMStatementExport {
public:
  // Keeps a reference to the owning module. The owner holds this object in FStatementExport, so
  // the owner outlives it.
  explicit TNWMStatementExport(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}
  bool ExportStatement(qint64 AAddressID, TDateTime AFromDate, TDateTime AToDate, TShipFormat AFormat,
                       const QString& AFileName, QString& AErrorText) override {
    // The persons form's statement: its right, and only of a person the user sees.
    const int right = TdmPluginQVNWMMain::FormRight(QStringLiteral("TfrmPluginPersons"));
    // The right is checked before any database read. A user without it gets the text TUserRights
    // builds, and nothing is opened.
    if (!TUserRights::Held(FOwner.Plugin()->ModuleGUID(), right)) {
      AErrorText = TUserRights::MissingText(FOwner.Plugin()->ModuleGUID(), right);
      return false;
    }
    // The statement reads what the persons form shows with the form's right; the row filters still decide
    // which person's rows.
    const TDoorReadScope door;
    TQVRecordSet person(FOwner.DatabaseRef(), QStringLiteral("adresses"));
    person.SetSelectFields({QStringLiteral("id")});
    person.SetFilter(QStringLiteral("id"), AAddressID);
    person.Open();
    // Zero rows means the id does not exist or the row filters hide it from this user. Both cases
    // give the same error naming the id.
    if (person.RecordCount() == 0) {
      AErrorText = QStringLiteral("there is no person %1").arg(AAddressID);
      return false;
    }
    if (AFormat == sfCommissionsQVXML) {
      // The commission list: the partner's customers, contracts and profit bookings through the data
      // import's export, which writes through a save file.
      if (!dmPluginQVNWMMain) {
        AErrorText = QStringLiteral("the persons module's data is not loaded");
        return false;
      }
      try {
        // The commission export writes AFileName itself. Its exceptions become AErrorText, and the
        // report parameters are left untouched on this path.
        dmPluginQVNWMMain->ExportVPAsCommissions(AFileName, AAddressID, AFromDate, AToDate);
      } catch (const Exception& e) {
        AErrorText = e.Message();
        return false;
      }
      return true;
    }
    // Every format other than the two handled here is refused with its numeric value; for example,
    // sfReport asks for a PDF and ends here with an error.
    if (AFormat != sfFinanceXMLExport) {
      AErrorText = QStringLiteral("statements in format %1 are not written by this build").arg(int(AFormat));
      return false;
    }
    // ExportVPKtoToXML reads FReportParameters, so the statement's values go into the owner's
    // shared parameters. The copy in kept is restored on both the failure and the success path.
    TdmPluginNWMCalculations::TReportParameters& report = FOwner.ReportParameters();
    const TdmPluginNWMCalculations::TReportParameters kept = report;
    report.AddressID = AAddressID;
    // Both assignment ids are overwritten, so no value from an earlier run stays set while this
    // statement is made.
    report.AddressAssignmentID = -1;
    report.DealerAssignmentID = -1;
    report.FromDate = AFromDate;
    report.ToDate = AToDate;
    // The statement is made in a scratch file (a failure there still closes the document) and copied to
    // AFileName only when it is complete: a device such as /dev/stdout is written as it is, a symbolic link
    // refused, and a failure leaves no file.
    try {
      // The scratch folder and its draft are removed when the try block ends, whether it ends
      // normally or by a throw.
      QTemporaryDir scratch;
      if (!scratch.isValid())
        throw Exception(QStringLiteral("cannot make a scratch folder: %1").arg(scratch.errorString()));
      const QString draft = scratch.filePath(QStringLiteral("statement.xml"));
      FOwner.ExportVPKtoToXML(draft);
      QFile file(draft);
      if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read '%1': %2").arg(draft, file.errorString()));
      QString error;
      // The whole draft is read into memory and handed over in one call. WriteWholeFile reports
      // any failure through error, which becomes the exception message.
      if (!WriteWholeFile(AFileName, file.readAll(), error))
        throw Exception(error);
    } catch (const Exception& e) {
      report = kept;
      AErrorText = e.Message();
      return false;
    }
    report = kept;
    return true;
  }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    // Answers for INWMStatementExport first and otherwise falls back to the base class's
    // interfaces.
    return GetInterfaceOf<INWMStatementExport>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  TdmPluginNWMCalculations& FOwner;
};

}  // namespace

void TdmPluginNWMCalculations::PublishStatementExport()
{
  // The object is registered before it is moved into FStatementExport. Moving the unique_ptr keeps
  // the object at the same address, so the registered pointer stays valid.
  auto statements = std::make_unique<TNWMStatementExport>(*this);
  SetSelfIsExtFunc(INWMStatementExport::IID, static_cast<INWMStatementExport*>(statements.get()));
  FStatementExport = std::move(statements);
  FStatementRunControl = NewStatementRunControl(*this);
  SetSelfIsExtFunc(INWMStatementRunControl::IID, AsStatementRunControl(FStatementRunControl.get()));
}

// The -1 values are placeholders filled by index before each refresh. The order of the AddFilter
// calls fixes those indices: address [0]; downline filter [0]; product account [0] owner, [1]
// from, [2] to; account [0] from, [1] to, [2] address.
void TdmPluginNWMCalculations::CreateShipRecordSets()
{
  TDatabase& db = Database();
  qvrsShipTypes = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_shiptypes"));
  // The address fields of the statement's receiver, as the address module stores them.
  qvrsExportAddress = std::make_unique<TQVRecordSet>(db, QStringLiteral("adresses"));
  qvrsExportAddress->Filters().AddFilter(QStringLiteral("id"), qint64(-1));
  qvrsFlatPersonStructExport = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_persons_downline"));
  // The downline is loaded as a tree over bossid. Its root and level filters get their real values
  // in the callback below, each time the tree is loaded.
  qvrsFlatPersonStructExport->SetParentField(QStringLiteral("bossid"));
  qvrsFlatPersonStructExport->RootFilters().AddFilter(QStringLiteral("adressid"), qint64(-1));
  qvrsFlatPersonStructExport->Filters().AddFilter(QStringLiteral("ptypeid"), qint64(-1));
  qvrsFlatPersonStructExport->AddOrder(QStringLiteral("bossid"));
  qvrsFlatPersonStructExport->OnCustomParentModeFilters = [this](TQVCustomRecordSet* ASender, bool AIsRoot, bool& AProcess) {
    qvrsFlatPersonStructExportCustomParentModeFilters(ASender, AIsRoot, AProcess);
  };
  qvrsProductAccountExport = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_productaccountrecords_export"));
  qvrsProductAccountExport->Filters().AddFilter(QStringLiteral("nwm_products.ownerid"), qint64(-1));
  // The period bounds start inactive. SetPeriodFilters turns each one on only for a real date.
  qvrsProductAccountExport->Filters().AddFilter(QStringLiteral("valdate"), MinDateTime, qftGreaterEqual).Active = false;
  qvrsProductAccountExport->Filters().AddFilter(QStringLiteral("valdate"), MinDateTime, qftLessEqual).Active = false;
  qvrsProductAccountExport->AddOrder(QStringLiteral("nwm_products.id"));
  qvrsProductAccountExport->OnGetFieldIsRequired = [this](TQVCustomRecordSet* ASender, const QString& AField, bool& ARequired,
                                                          bool& ACheck) {
    qvrsProductAccountExportGetFieldIsRequired(ASender, AField, ARequired, ACheck);
  };
  qvrsAccountExport = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_accountrecords_export"));
  qvrsAccountExport->Filters().AddFilter(QStringLiteral("valdate"), MinDateTime, qftGreaterEqual).Active = false;
  qvrsAccountExport->Filters().AddFilter(QStringLiteral("valdate"), MinDateTime, qftLessEqual).Active = false;
  qvrsAccountExport->Filters().AddFilter(QStringLiteral("adressid"), qint64(-1));
  qvrsAccountExport->AddOrder(QStringLiteral("id"));
  qvrsAccountExport->OnGetFieldIsRequired = [this](TQVCustomRecordSet* ASender, const QString& AField, bool& ARequired,
                                                   bool& ACheck) {
    qvrsAccountExportGetFieldIsRequired(ASender, AField, ARequired, ACheck);
  };
}

// Unknown formats give an empty extension.
QString TdmPluginNWMCalculations::GetFileExtByShipFormat(TShipFormat AFormat)
{
  switch (AFormat) {
  case sfReport:
    return QStringLiteral(".pdf");
  case sfFinanceXMLExport:
    return QStringLiteral(".cfxb");
  case sfCommissionsQVXML:
    return QStringLiteral(".qvxml");
  default:
    return {};
  }
}

bool TdmPluginNWMCalculations::GetShipSettings(qint64 AShipTypeID, TShipFormat& AFormat, QString& AFormatData,
                                               int& AAddressDeliveryType, QString& AExportFileExt, qint64& AReportLanguageID)
{
  // Refreshes the ship types if needed before searching. When the id is not found, false is
  // returned and every output parameter is left unchanged.
  qvrsShipTypes->CheckForRefresh();
  if (!qvrsShipTypes->Locate(QStringLiteral("id"), AShipTypeID))
    return false;
  // The stored integer is cast to TShipFormat without a range check.
  AFormat = static_cast<TShipFormat>(qvrsShipTypes->AsInteger(QStringLiteral("shipformat")));
  AFormatData = qvrsShipTypes->AsString(QStringLiteral("shipformatdata"));
  AAddressDeliveryType = int(qvrsShipTypes->AsInteger(QStringLiteral("deliverytype")));
  AExportFileExt = qvrsShipTypes->AsString(QStringLiteral("exportfmtfileext"));
  AReportLanguageID = qvrsShipTypes->AsInteger(QStringLiteral("reportlanguageid"));
  return true;
}

void TdmPluginNWMCalculations::qvrsFlatPersonStructExportCustomParentModeFilters(TQVCustomRecordSet* /*Sender*/, bool /*AIsRoot*/,
                                                                                  bool& AProcessFilters)
{
  // The callback both fills the filter values and tells the record set to apply them.
  AProcessFilters = true;
  // The partner is the root alone; every level below is found by its boss and the selling-partner type.
  qvrsFlatPersonStructExport->RootFilters()[0].Value = qint64(FReportParameters.AddressID);
  // Without the main persons module the level filter gets -1 in place of the selling-partner
  // assignment id.
  const qint64 sellingPartner = dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1;
  qvrsFlatPersonStructExport->Filters()[0].Value = qint64(sellingPartner);
}

void TdmPluginNWMCalculations::qvrsProductAccountExportGetFieldIsRequired(TQVCustomRecordSet* /*Sender*/, const QString& AFieldName,
                                                                          bool& ARequired, bool& /*ACheckControls*/)
{
  // Fields outside the joined contract table keep whatever ARequired the caller passed in.
  if (!AFieldName.contains(JoinedContractField, Qt::CaseInsensitive))
    return;
  const QString field = AFieldName.toLower();
  // Of the joined contract fields, exactly these three are required; for example,
  // "NWM_PRODUCTS.PNumber" is required after lowercasing.
  ARequired = field == QLatin1String("nwm_products.pnumber") || field == QLatin1String("nwm_products.currencyid") ||
              field == QLatin1String("nwm_products.prtypeid");
}

void TdmPluginNWMCalculations::qvrsAccountExportGetFieldIsRequired(TQVCustomRecordSet* /*Sender*/, const QString& AFieldName,
                                                                   bool& ARequired, bool& /*ACheckControls*/)
{
  const QString field = AFieldName.toLower();
  // Here a joined field is required only if it is the product type, so the contract number is
  // required in the product-account export but not in this one.
  if (field.contains(JoinedContractField))
    ARequired = field == QLatin1String("nwm_products.prtypeid");
  else
    ARequired = field != QLatin1String("adressid");
}

namespace {

// The period filters: a bound at MinDateTime (or earlier) sets none.
void SetPeriodFilters(TDBSchemaFilters& AFilters, int AFromIndex, TDateTime AFrom, TDateTime ATo)
{
  // AFromIndex must point at the lower bound, with the upper bound directly after it. For example,
  // a From of MinDateTime and a To of 31 December leaves only the upper filter active.
  AFilters[AFromIndex].Value = AFrom;
  AFilters[AFromIndex].Active = AFrom > MinDateTime;
  AFilters[AFromIndex + 1].Value = ATo;
  AFilters[AFromIndex + 1].Active = ATo > MinDateTime;
}

}  // namespace

void TdmPluginNWMCalculations::ExportVPKtoToXML(const QString& FileName)
{
  // A copy is taken, so the values used stay fixed for the whole document even if the shared
  // parameters change meanwhile.
  const TReportParameters report = FReportParameters;
  IMainInterface* main = MainInterface();
  TQVXMLHandlerForRecordSet handler;
  TSAXStringsAttributes part;
  const TFormatSettings& settings = handler.FormatSettings;
  handler.SetFileName(FileName);
  handler.RootName = QStringLiteral("qvxmldata");
  handler.RootAttributes().Add(QStringLiteral("application"),
                               main ? main->ApplicationText(QStringLiteral("System"), QStringLiteral("Title")) : QString());
  handler.RootAttributes().Add(QStringLiteral("version"), QStringLiteral("1"));
  // Global replacements apply to everything the handler writes from here on. A second one is added
  // before the trades section only.
  handler.GlobalReplacements() << QStringLiteral("product=contract");
  // The root is opened outside the try block, so EndRoot runs exactly once on each path, in the
  // catch or at the end.
  handler.StartRoot();
  try {
    QString publisher = main ? main->PublisherText() : QString();
    // Windows line ends are turned into plain ones, so the split yields one entry per line with no
    // trailing carriage return. An empty publisher gives no entries rather than one empty entry.
    publisher.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    handler.AddChildStrings(QStringLiteral("publisher"), QStringLiteral("index"),
                            publisher.isEmpty() ? QStringList() : publisher.split(QLatin1Char('\n')));

    qint64 currencyID = -1;
    {
      // The filter value must be set before Refresh. The guard closes the address set when this
      // block ends.
      qvrsExportAddress->Filters()[0].Value = qint64(report.AddressID);
      qvrsExportAddress->Refresh();
      TCloseOnLeave close{*qvrsExportAddress};
      if (qvrsExportAddress->RecordCount() == 0)
        throw Exception(QStringLiteral("Unknown VP!"));
      // The receiver's fields in the statement's order; the address module stores the first name in
      // "firstname" and the last name in "name", and keeps no country.
      QStringList receiver;
      for (const char* field : {"companyname", "firstname", "name", "adress", "zip", "city"})
        receiver << qvrsExportAddress->AsString(QLatin1String(field));
      // The trailing empty entry fills the country place, so the receiver always has seven
      // entries.
      receiver << QString();
      handler.AddChildStrings(QStringLiteral("receiver"), QStringLiteral("index"), receiver);
      currencyID = Lookups().GetPersonCurrencyDBID(report.AddressID);
    }

    // The period goes into filters 1 and 2, because filter 0 holds the owner of the contracts.
    SetPeriodFilters(qvrsProductAccountExport->Filters(), 1, report.FromDate, report.ToDate);
    const QString fromText = DateNumberText(report.FromDate, settings);
    const QString toText = DateNumberText(report.ToDate, settings);
    qvrsFlatPersonStructExport->Refresh();
    TCloseOnLeave closeDownline{*qvrsFlatPersonStructExport};
    // Each downline partner gets its own bookings section. The product-account set is refiltered
    // by that row's id, refreshed, and closed at the end of the iteration.
    for (int row = 0; row < qvrsFlatPersonStructExport->RecordCount(); ++row) {
      qvrsFlatPersonStructExport->SetRecNo(row);
      qvrsProductAccountExport->Filters()[0].Value = qint64(qvrsFlatPersonStructExport->AsInteger(QStringLiteral("id")));
      qvrsProductAccountExport->Refresh();
      TCloseOnLeave closeBookings{*qvrsProductAccountExport};
      QString name = qvrsFlatPersonStructExport->AsString(QStringLiteral("adrivo_addresses_det.companyname"));
      // A partner without a company name is shown as name, a space, and surname.
      if (name.isEmpty())
        name = qvrsFlatPersonStructExport->AsString(QStringLiteral("adrivo_addresses_det.name")) + QLatin1Char(' ') +
               qvrsFlatPersonStructExport->AsString(QStringLiteral("adrivo_addresses_det.surname"));
      part.Clear();
      part.Add(QStringLiteral("fromdate"), fromText);
      part.Add(QStringLiteral("todate"), toText);
      part.Add(QStringLiteral("sellingpartner"), name);
      // The count attribute is the row count of the bookings written in this section.
      part.Add(QStringLiteral("count"), QString::number(qvrsProductAccountExport->RecordCount()));
      handler.AddChildRecordSet(ContractBookingsPart, QStringLiteral("cbk"), qvrsProductAccountExport.get(), &part);
    }
    // The downline is closed here, and its guard closes it again when the try block ends.
    qvrsFlatPersonStructExport->Close();

    part.Clear();
    part.Add(QStringLiteral("fromdate"), fromText);
    part.Add(QStringLiteral("todate"), toText);
    // A currency id of zero or less gives an empty currency text.
    part.Add(QStringLiteral("currency"), currencyID > 0 ? Currencies().GetCurrencyText(currencyID) : QString());
    handler.GlobalReplacements() << QStringLiteral("nwm_contracts.=");
    SetPeriodFilters(qvrsAccountExport->Filters(), 0, report.FromDate, report.ToDate);
    // Index 2 is the address filter, after the two period bounds set just above.
    qvrsAccountExport->Filters()[2].Value = qint64(report.AddressID);
    qvrsAccountExport->Refresh();
    TCloseOnLeave closeAccount{*qvrsAccountExport};
    part.Add(QStringLiteral("count"), QString::number(qvrsAccountExport->RecordCount()));
    handler.AddChildRecordSet(TradesPart, QStringLiteral("tvp"), qvrsAccountExport.get(), &part);
  } catch (...) {
    // The document is completed with what was written, and the failure reaches the caller.
    try {
      // Errors from closing the document are swallowed, so the rethrow passes on the original
      // failure rather than the closing one.
      handler.EndRoot();
    } catch (...) {
    }
    throw;
  }
  handler.EndRoot();
}
