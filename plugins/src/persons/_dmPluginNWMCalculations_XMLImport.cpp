// The "XML Import" item: books the contract bookings of a partner-account file ("*.cfxb") that another
// installation wrote into the running pass, each as a product-account booking forwarded as usual.
#include "_dmPluginNWMCalculations.h"

#include "_NWMBookings.h"
#include "_NWMPayRecordTypes.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/ImportNumber.h"

namespace {

// Sets up the import part that books the contract-booking rows of a partner-account file and runs
// the calculation item that reads such a file. NWMCalcClientCalcItems0Execute asks for the file
// and passes it to the data-import plugin, which calls QVXMLImportContainerBeginPart at each part
// and QVXMLImportContainerImportData for each row. BeginPart requires a running calc pass and asks
// for confirmation on the first part of an import. ImportData maps each row's contract number and
// pay-record-type text to ids and books it through Bookings(). SetUpXMLImportContainer must run
// before the execute method, because both handlers and the execute method use qvrsProductsImport,
// which it creates.
const QString ContractBookingsPart = QStringLiteral("forex_contbookings_vp");
const QString TradesPart = QStringLiteral("forex_trades_vp");

// Numbers of a partner-account file, read as every importer reads one (host/rtl/ImportNumber.h): "." or ","
// as decimal separator (whichever the sender's formats used), "1,500" refused as ambiguous.
double FileNumber(const QString& AText, int ADecimals = -1)
{
  // ADecimals is passed on unchanged, so callers that name no column precision pass -1.
  return ImportNumber(AText, ADecimals);
}

}  // namespace

void TdmPluginNWMCalculations::SetUpXMLImportContainer()
{
  QVXMLImportContainer = std::make_unique<TQVXMLImportContainer>(this, QStringLiteral("calculations"));
  TQVXMLImportPart part;
  part.Identifier = ContractBookingsPart;
  part.Caption = GetText(QStringLiteral("IDS_XMLIMPPART"));
  // The part only receives imports: it is neither exportable nor visible.
  part.Exportable = false;
  part.ExportByDefault = false;
  part.Visible = false;
  // A booking left out would change the run's result: the first failed row ends the import.
  part.StopOnFailedItem = true;
  // This is the table that AddProductAccountRecord writes for every imported row.
  part.WriteTables = {QStringLiteral("nwm_productaccountrecords")};
  QVXMLImportContainer->Parts() << part;
  // An exception thrown in the begin handler, such as a missing calc pass or a refused
  // confirmation, ends the import before any row of the part is booked.
  QVXMLImportContainer->OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    QVXMLImportContainerBeginPart(APart, AData);
  };
  QVXMLImportContainer->OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                              const TXMLDataStore& AData) {
    QVXMLImportContainerImportData(AName, AData);
    // A row is counted as inserted only after QVXMLImportContainerImportData returns, so a row
    // that throws is never counted.
    APart.CountRow(qroInserted);
  };
  // This set maps contract numbers to ids for ImportData. BeginPart refreshes it once per import,
  // and the execute method closes it when it leaves.
  qvrsProductsImport = std::make_unique<TQVRecordSet>(Database(), QStringLiteral("nwm_products"));
  qvrsProductsImport->SetSelectFields({QStringLiteral("pnumber")});
  qvrsProductsImport->AddOrder(QStringLiteral("id"));
}

void TdmPluginNWMCalculations::NWMCalcClientCalcItems0Execute(TNWMCalcItem* /*AItem*/, qint64 /*CalcPass*/,
                                                              TDateTime /*CalcToDate*/, bool& AResult)
{
#ifdef NWM_SERVER_BUILD
  // The server asks nobody for a file.
  AResult = false;
  return;
#else
  // The progress display is reset to 0 of 0 before the file dialog opens.
  DoProgress(GetText(QStringLiteral("IDS_XMLIMP")), 0, 0);
  // Cleared here so that the first part of every new import asks for confirmation and refreshes
  // the products again.
  FBeginPartProcessed = false;
  QString fileName;
  IMainInterface* main = MainInterface();
  IFileChoiceService* files = main ? main->FileChoice() : nullptr;
  // A missing main interface, a missing file service, a cancelled dialog and an empty file name
  // all end the same way: one logged error and a false result.
  if (!files || !files->ChooseFile(fckOpen, QStringLiteral("Buchungen importieren"),
                                   QStringLiteral("corvane forex Buchungen|*.cfxb"), QStringLiteral("*.cfxb"), fileName) ||
      fileName.isEmpty()) {
    WriteLog(GetText(QStringLiteral("IDS_XMLINFS")), ltError);
    AResult = false;
    return;
  }
  // The guard closes the product record set on every exit from here on, including exceptions that
  // leave the import call.
  struct TCloseOnLeave {
    TQVRecordSet& RecordSet;
    ~TCloseOnLeave() { RecordSet.Close(); }
  } close{*qvrsProductsImport};
  TQVXMLImportOptions options;
  // The file's contract bookings and the trades of the forex module: nothing else of a file may reach
  // the database from inside a run.
  options.OnlyParts = {ContractBookingsPart, TradesPart};
  // Only the trades part is accepted without a handler. For it, a count such as "12" logs a
  // warning, while an empty or "0" count stays silent. Any other part name returns false.
  options.OnPartWithoutHandler = [this](const QString& APart, const TXMLDataStore& AAttributes) {
    if (APart != TradesPart)
      return false;
    const QString count = AAttributes.Value(QStringLiteral("count")).trimmed();
    if (!count.isEmpty() && count != QLatin1String("0"))
      WriteLog(QStringLiteral("Part '%1' (count %2) passed over: no loaded module imports it").arg(APart, count), ltWarning);
    return true;
  };
  QString error;
  // AResult takes the importer's own result. Importer lines go to the log as warnings, and a
  // returned error text is logged as an error.
  AResult = TDataImportPlugin(this).ImportQVXMLFile(fileName, options, [this](const QString& ALine) { WriteLog(ALine, ltWarning); },
                                                   error);
  if (!error.isEmpty())
    WriteLog(error, ltError);
#endif
}

void TdmPluginNWMCalculations::QVXMLImportContainerBeginPart(TXMLImportPartHandler& APart, const TXMLDataStore& AData)
{
  // Rows can only be booked into a running calc pass, so a pass number of 0 or less throws before
  // anything is asked or booked.
  if (CurrentCalcPass() <= 0)
    throw Exception(GetText(QStringLiteral("IDS_COUICL")));
  const TQVXMLImportSession& session = APart.Session();
  // Confirmation and refresh happen once per import, on the first part. Later parts only reset the
  // progress counters.
  if (!FBeginPartProcessed) {
    const TFormatSettings settings = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
    // Dates travel as numbers. A missing attribute reads as "0" and is shown as the zero date.
    const auto dateText = [&](const QString& AName) {
      return DateTimeToStr(FileNumber(AData.Value(AName, QStringLiteral("0"))), settings);
    };
    const QString question =
        GetTextFmt(QStringLiteral("IDS_IEXER"),
                   {session.SourceName(), dateText(QStringLiteral("fromdate")), dateText(QStringLiteral("todate")),
                    session.HeaderLines(QStringLiteral("publisher")).join(QLatin1Char('\n')),
                    session.HeaderLines(QStringLiteral("receiver")).join(QLatin1Char('\n'))});
    IMainInterface* main = MainInterface();
    // Only Yes continues. No, Cancel, or a missing main interface throw and abort the import.
    if (!main || main->Messages()->MessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
      throw Exception(GetText(QStringLiteral("IDS_XMLIABU")));
    WriteLog(GetTextFmt(QStringLiteral("IDS_XMLIS"), {session.Application()}), ltHint);
    // Reloads the products so that Locate in ImportData finds contracts that were created before
    // this import.
    qvrsProductsImport->Refresh();
    FBeginPartProcessed = true;
  }
  FCurrentXMLImportStep = 0;
  bool ok = false;
  // The part's count sets the progress range, for example " 25 " gives 25. A missing or
  // non-numeric count gives 0, and ImportData then reports no progress.
  FCurrentXMLImportStepCount = AData.Value(QStringLiteral("count")).trimmed().toInt(&ok);
  if (!ok)
    FCurrentXMLImportStepCount = 0;
  FCurrentXMLImportCaption = GetTextFmt(QStringLiteral("IDS_XMLIMPS"), {AData.Value(QStringLiteral("sellingpartner"))});
  DoProgress(FCurrentXMLImportCaption, 0, FCurrentXMLImportStepCount);
}

void TdmPluginNWMCalculations::QVXMLImportContainerImportData(const QString& AName, const TXMLDataStore& AData)
{
  if (AName != QLatin1String("cbk"))
    throw Exception(QStringLiteral("Unknown row-type '") + AName + QStringLiteral("' in contbookings!"));
  const QString number = AData.Value(QStringLiteral("nwm_contracts.pnumber"));
  // Locate positions the set on the matching contract, and the id is then read from that row. An
  // unknown number throws, which ends the import.
  if (!qvrsProductsImport->Locate(QStringLiteral("pnumber"), number))
    throw Exception(GetTextFmt(QStringLiteral("IDS_XMLICNF"), {number}));
  const qint64 contractID = qvrsProductsImport->AsInteger(QStringLiteral("id"));
  const QString payRecordType = AData.Value(QStringLiteral("payrecordtypeid"));
  // The file names the pay-record type by its description text, and an id of 0 or less means no
  // type matched.
  const qint64 payRecordTypeID = PayRecordTypes().GetPayRecordTypeIDByDescr(payRecordType);
  if (payRecordTypeID <= 0)
    throw Exception(GetTextFmt(QStringLiteral("IDS_XMLIPNF"), {payRecordType}));
  const TDateTime valDate = FileNumber(AData.Value(QStringLiteral("valdate")));
  // The amount is read with the decimal places of the target column.
  const double amount = FileNumber(AData.Value(QStringLiteral("amount")),
                                   ColumnDecimals(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("amount")));
  // Passed as a variable to the booking call; its value after the call is not read here.
  qint64 calcPass = -1;
  Bookings().AddProductAccountRecord(nullptr, 0, contractID, payRecordTypeID, -1, valDate,
                                     AData.Value(QStringLiteral("descr")), amount, amount, calcPass, -1, true, false, 0,
                                     nullptr, 0, -1);
  // Progress advances only when a count was known. The step is incremented before it is reported,
  // so the first row shows 1 of N.
  if (FCurrentXMLImportStepCount >= 1)
    DoProgress(FCurrentXMLImportCaption, ++FCurrentXMLImportStep, FCurrentXMLImportStepCount);
}
