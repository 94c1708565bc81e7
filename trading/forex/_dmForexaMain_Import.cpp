// The forex module's QVXML import: the trade values of a partner-account file, imported inside a run
// for its pass, and single trades found by their order id.
#include "trading/forex/_dmForexaMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/QVLookupInfo.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/AmountRange.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/ImportNumber.h"

#include <cmath>

namespace {
// Part identifiers, matched against the handler's part name. They are appended in SetUpImport in
// this order, so they resolve to TradeValuesIndex and TradesIndex.
const QString TradeValuesPart = QStringLiteral("forex_trades_vp");
const QString TradesPart = QStringLiteral("forex_trades");
// The trades part's translation schema. ImportTrade also reads it from the catalogue as the list
// of fields an import may write.
const QString ImportSchema = QStringLiteral("forex_trades_qvxml");
// The name under which ImportTrade keeps its record-set object in FTradeImportContext, so later
// rows of the same part reuse it.
const QString TradesRecordSet = QStringLiteral("TRRS");

// These values must match the order of the appends in SetUpImport, because IndexOfPart answers by
// position.
enum { TradeValuesIndex = 0, TradesIndex = 1 };

// The insert's fields, in the order the part sets them.
const char* const ImportFields[] = {"amount",         "descr",      "producttypeid", "tradedate",       "tradeenddate",
                                    "payrecordtypeid", "exratestampid", "currencyid", "importcalcpassid"};

// Reads the part's "count" attribute. A missing or non-integer count gives 0, which turns off the
// per-row progress steps of the trade-values part.
int CountOf(const TXMLDataStore& AData) {
  bool ok = false;
  const int count = AData.Value(QStringLiteral("count")).trimmed().toInt(&ok);
  return ok ? count : 0;
}

// A number of a partner-account file, read as every importer reads one (host/rtl/ImportNumber.h); ADecimals
// >= 0: no more decimals than that. Anything else raises the conversion error naming the attribute and its text.
double FileNumber(const TXMLDataStore& AData, const QString& AName, int ADecimals = -1) {
  // Empty text counts as not a number, so an absent attribute raises the "not a valid number"
  // error. A reading that succeeds but is infinite takes the same message, which quotes the
  // untrimmed text. Any other fault, such as too many decimals, raises with the library's fault
  // text.
  const QString text = AData.Value(AName).trimmed();
  double value = 0;
  const TImportNumberFault fault = text.isEmpty() ? TImportNumberFault::NotANumber : ReadImportNumber(text, value, ADecimals);
  if (fault == TImportNumberFault::NotANumber || (fault == TImportNumberFault::None && !std::isfinite(value)))
    throw EConvertError(QStringLiteral("tvp: '%1' is not a valid number for \"%2\"").arg(AData.Value(AName), AName));
  if (fault != TImportNumberFault::None)
    throw EConvertError(QStringLiteral("tvp: \"%1\": %2").arg(AName, ImportNumberFaultText(fault, text, ADecimals)));
  return value;
}

// "long"/"l" 1, "short"/"s" 2 (sides) or "n"/"open" 1, "y"/"close" 2 (order types), or the number 1 or 2;
// anything else answers 0, which the caller refuses (a side of 0 was stored and settled as neither).
qint64 KeywordCode(const QString& AText, const QStringList& AOne, const QStringList& ATwo) {
  // The caller's lists are lower case, so trimming and lowering make " Short" match "short"
  // (answer 2). "2" is in neither list but parses to 2; "3" parses but answers 0.
  const QString text = AText.trimmed().toLower();
  if (AOne.contains(text))
    return 1;
  if (ATwo.contains(text))
    return 2;
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  return ok && (number == 1 || number == 2) ? number : 0;
}

// The record set "TRRS" of the import context.
class TTradeRecordSetObject : public TQVContextObject {
public:
  // The single filter on descr starts empty. ImportTrade sets Filters()[0] to each trade's order
  // id before refreshing, so this filter must stay first.
  explicit TTradeRecordSetObject(TDatabase& ADatabase) : RecordSet(ADatabase, QStringLiteral("forex_trades")) {
    RecordSet.Filters().AddFilter(QStringLiteral("descr"), QString());
  }
  TQVRecordSet RecordSet;
};

// Guards a record set for one row. On leaving scope, including by an exception, it drops a pending
// edit or append and closes the set. Errors are swallowed because it runs in a destructor,
// possibly during unwinding. After a successful Post only the close remains.
class TCloseOnLeave {
public:
  explicit TCloseOnLeave(TQVRecordSet& ASet) : FSet(ASet) {}
  ~TCloseOnLeave() {
    try {
      if (FSet.State() == rsEdit || FSet.State() == rsInsert)
        FSet.Cancel();
      FSet.Close();
    } catch (...) {
    }
  }
  // The guard holds a reference, so copying would close the same set twice.
  TCloseOnLeave(const TCloseOnLeave&) = delete;
  TCloseOnLeave& operator=(const TCloseOnLeave&) = delete;

private:
  TQVRecordSet& FSet;
};
}  // namespace

// The order of the two appends below fixes the part indexes used by every handler.
void TdmForexaMain::SetUpImport() {
  QVXMLImportContainer = std::make_unique<TQVXMLImportContainer>(this, QStringLiteral("forex"));
  TQVXMLImportPart values;
  values.Identifier = TradeValuesPart;
  values.Caption = QStringLiteral("Trade values");
  values.Exportable = false;
  values.ExportByDefault = false;
  // Hidden and not exportable: this part is only fed from inside a run.
  // QVXMLImportContainerBeginPart refuses it without a current pass.
  values.Visible = false;
  // The values belong to the pass as a whole: a row left out would change its result.
  values.StopOnFailedItem = true;
  values.WriteTables = {QStringLiteral("forex_trades")};
  QVXMLImportContainer->Parts() << values;
  TQVXMLImportPart trades;
  trades.Identifier = TradesPart;
  trades.Caption = QStringLiteral("Trades");
  // Only the trades part translates through the import schema and takes "tr" items. The values
  // part instead checks for "tvp" rows itself.
  trades.TranslationSchema = ImportSchema;
  trades.Exportable = false;
  trades.ExportByDefault = false;
  trades.ItemNames = {QStringLiteral("tr")};
  QVXMLImportContainer->Parts() << trades;
  // Each container event forwards to the member handler of the same role.
  QVXMLImportContainer->OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    QVXMLImportContainerBeginPart(APart, AData);
  };
  QVXMLImportContainer->OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                              const TXMLDataStore& AData) { QVXMLImportContainerImportData(APart, AName, AData); };
  QVXMLImportContainer->OnEndPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart) {
    QVXMLImportContainerEndPart(APart);
  };
  // An import that ends early (another part's failure) skips the part's end: the context is let go here.
  QVXMLImportContainer->OnEndImport = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString&) {
    // If the trades part was begun but never ended, its end runs here so that the progress display
    // closes. Any start still open is then undone until the thread no longer counts as started.
    if (FTradeImportContext.IsStartedForThread())
      QVXMLImportContainerEndPart(APart);
    while (FTradeImportContext.IsStartedForThread())
      FTradeImportContext.StopForThread();
  };
  // One insert statement is reused for every "tvp" row. The part's begin sets exratestampid,
  // currencyid and importcalcpassid once, and each row sets only the remaining fields, so those
  // three carry over to every row.
  csqlImportTrades = std::make_unique<TClientSQL>(HostDatabaseRef(), QStringLiteral("forex_trades"), csaInsert);
  for (const char* field : ImportFields)
    csqlImportTrades->AddField(QLatin1String(field));
}

bool TdmForexaMain::RunTradeImport() {
  // Answers the host dialog's result for the broker CSV definition, titled by the text
  // IDS_IMPORTTRADES.
  return TDataImportPlugin(this).ExecuteImportDialog(QLatin1String(BrokerCSVImportID), GetText(QStringLiteral("IDS_IMPORTTRADES")));
}

// "orderid" lands in descr, the column ImportTrade's filter searches. Any other name passes
// through unchanged; ImportTrade then checks it against the import schema.
QString TdmForexaMain::MapImportFieldName(const QString& ASourceName) {
  if (ASourceName == QLatin1String("orderid"))
    return QStringLiteral("descr");
  // What a run writes is never imported: an import never makes a trade look settled.
  for (const char* ignored : {"id", "importcalcpassid", "calcpassid", "bkdsum"})
    if (ASourceName == QLatin1String(ignored))
      return {};
  return ASourceName;
}

// Answers 0 when no calculation engine is available. The trade-values part treats any pass of 0 or
// below as "not inside a run".
qint64 TdmForexaMain::CurrentImportPass() const {
  IntfPtr<INWMCalcExtFunc> engine = NWMCalcClient.GetPlugin();
  return engine ? engine->Get_CurrentCalcPassID() : 0;
}

void TdmForexaMain::QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& Data) {
  IMainInterface* main = MainInterface();
  switch (QVXMLImportContainer->IndexOfPart(APartHandler.PartName())) {
    case TradeValuesIndex: {
      // The step counter restarts per part so that progress counts from 0 up to the file's count.
      FXMLImportStep = 0;
      FXMLImportCount = CountOf(Data);
      const qint64 pass = CurrentImportPass();
      if (pass <= 0)
        throw Exception(GetText(QStringLiteral("IDS_COUICL")));
      Engine().Do_Progress(GetText(QStringLiteral("IDS_XMLTRI")), 0, FXMLImportCount);
      // A failed choice leaves -1, and the part stops before any row is inserted.
      qint64 stamp = -1;
      if (!CurrenciesPlugin.ChooseExRateStamp(0, 0, stamp))
        stamp = -1;
      csqlImportTrades->SetFieldValue(QStringLiteral("exratestampid"), stamp);
      if (stamp == -1)
        throw Exception(GetText(QStringLiteral("IDS_XMLINOER")));
      const QString currencyText = Data.Value(QStringLiteral("currency"));
      // A currency the plugin cannot resolve answers -1. The part is then refused, naming the
      // file's currency text.
      const qint64 currency = CurrenciesPlugin.GetCurrencyDBID(currencyText, true);
      csqlImportTrades->SetFieldValue(QStringLiteral("currencyid"), currency);
      if (currency == -1)
        throw Exception(FormatText(QStringLiteral("IDS_XMLICNF"), {currencyText}));
      // Every inserted value row carries the running pass, which ties it to that run.
      csqlImportTrades->SetFieldValue(QStringLiteral("importcalcpassid"), pass);
      break;
    }
    case TradesIndex:
      // Progress is shown only on the main thread. A handle of 0 means none was opened, which
      // ImportTrade and QVXMLImportContainerEndPart check before touching it.
      if (main && main->IsMainThread()) {
        FTradeImportContext.FProgressHandle = 0;
        if (IProgressService* progress = main->Progress())
          FTradeImportContext.FProgressHandle = progress->Open(
              FormatText(QStringLiteral("QVX_") + APartHandler.PartName(), {APartHandler.Session().SourceName()}));
        FTradeImportContext.FProgressCount = CountOf(Data);
        FTradeImportContext.FProgressCurrent = 0;
      }
      // Each begun trades part starts the context once. QVXMLImportContainerEndPart, or the
      // end-of-import handler, stops it again.
      FTradeImportContext.StartForThread();
      break;
    default:
      break;
  }
}

void TdmForexaMain::QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName,
                                                   const TXMLDataStore& Data) {
  // Rows of any part other than the two known ones are ignored.
  switch (QVXMLImportContainer->IndexOfPart(APartHandler.PartName())) {
    case TradeValuesIndex:
      ImportTradeValue(APartHandler, AName, Data);
      break;
    case TradesIndex:
      ImportTrade(APartHandler, AName, Data);
      break;
    default:
      break;
  }
}

void TdmForexaMain::QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler) {
  // Only the trades part has a context and progress to release; the values part needs nothing at
  // its end.
  if (QVXMLImportContainer->IndexOfPart(APartHandler.PartName()) != TradesIndex)
    return;
  IMainInterface* main = MainInterface();
  if (main && main->IsMainThread() && FTradeImportContext.FProgressHandle > 0) {
    if (IProgressService* progress = main->Progress())
      progress->Close(FTradeImportContext.FProgressHandle);
    // Resetting the handle keeps a later end-of-import call from closing the same progress again.
    FTradeImportContext.FProgressHandle = 0;
  }
  FTradeImportContext.StopForThread();
}

void TdmForexaMain::ImportTradeValue(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& Data) {
  // Every row of this part must be a "tvp" row; any other name stops the part, which is configured
  // to stop on a failed item.
  if (AName != QLatin1String("tvp"))
    throw Exception(QStringLiteral("Unknown row-type '") + AName + QStringLiteral("' in import-data!"));
  INWMCalcExtFunc& engine = Engine();
  TClientSQL& insert = *csqlImportTrades;
  // The amount may carry no more decimals than the amount column keeps.
  insert.SetFieldValue(QStringLiteral("amount"), FileNumber(Data, QStringLiteral("amount"),
                                                            ColumnDecimals(QStringLiteral("forex_trades"), QStringLiteral("amount"))));
  insert.SetFieldValue(QStringLiteral("descr"), QVariant());  // no ticket number
  const QString product = Data.Value(QStringLiteral("prtypeid"));
  // The product is given by its caption; -1 from the engine means no such product type.
  const qint64 productType = engine.Get_ProductTypeIDByCaption(product);
  if (productType == -1)
    throw Exception(QStringLiteral("tvp: Can't finde product '") + product + QStringLiteral("'!"));
  insert.SetFieldValue(QStringLiteral("producttypeid"), productType);
  // The value date is read as a plain number and written as both trade date and end date.
  const double valDate = FileNumber(Data, QStringLiteral("valdate"));
  insert.SetFieldValue(QStringLiteral("tradedate"), valDate);
  insert.SetFieldValue(QStringLiteral("tradeenddate"), valDate);
  insert.SetFieldValue(QStringLiteral("payrecordtypeid"),
                       engine.Get_PayRecTypeIDByCaption(Data.Value(QStringLiteral("payrecordtypeid"))));
  // The insert combines this row's fields with the part-level stamp, currency and pass.
  insert.Execute();
  APartHandler.CountRow(qroInserted);
  // With a count of 0 no progress steps are reported.
  if (FXMLImportCount > 0)
    engine.Do_Progress(GetText(QStringLiteral("IDS_XMLTRI")), ++FXMLImportStep, FXMLImportCount);
}

void TdmForexaMain::ImportTrade(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& Data) {
  if (AName != QLatin1String("tr"))
    throw Exception(QStringLiteral("Unknown row-type '") + AName + QStringLiteral("' in import-data!"));
  const QString orderID = Data.Value(QStringLiteral("orderid"));
  IMainInterface* main = MainInterface();
  // The progress text names the order id of the row being read, counting up to the part's count.
  if (main && main->IsMainThread() && FTradeImportContext.FProgressHandle > 0) {
    ++FTradeImportContext.FProgressCurrent;
    if (IProgressService* progress = main->Progress())
      progress->Update(FTradeImportContext.FProgressHandle, FTradeImportContext.FProgressCurrent,
                       FTradeImportContext.FProgressCount, FormatText(QStringLiteral("IDS_XMLIT"), {orderID}));
  }

  TDatabase& db = HostDatabaseRef();
  // The record set is created on the first row of a context and reused for every later row.
  auto* object = FTradeImportContext.ByNameAs<TTradeRecordSetObject>(TradesRecordSet);
  if (!object) {
    auto created = std::make_unique<TTradeRecordSetObject>(db);
    object = created.get();
    FTradeImportContext.AddObject(TradesRecordSet, std::move(created));
  }
  TQVRecordSet& trades = object->RecordSet;
  // The order id is the only key for finding an existing trade, so a row without one is refused
  // before any query.
  if (orderID.isEmpty())
    throw Exception(QStringLiteral("No orderid found on trade. Need a unique orderid on each trade!"));
  trades.Filters()[0].Value = orderID;
  // From here on, any exception cancels the pending edit or append and closes the set.
  TCloseOnLeave close(trades);
  trades.Refresh();
  const int found = trades.RecordCount();
  // More than one match leaves no single trade to update, so the row is refused.
  if (found > 1)
    throw Exception(QStringLiteral("There are '%1' trades having the same orderid (%2) in your database. Can't determine "
                                   "which trade has to update.")
                        .arg(found)
                        .arg(orderID));
  if (found == 1) {
    trades.First();
    const qint64 pass = trades.AsInteger(QStringLiteral("calcpassid"));
    // A nonzero calcpassid means a run has already settled the trade; such a trade is never
    // changed by an import.
    if (pass != 0)
      throw Exception(QStringLiteral("Can't update trade '%1' because this trade has allready calculated at %2")
                          .arg(orderID)
                          .arg(pass));
    trades.Edit();
  } else {
    trades.Append();
  }

  // The import schema names the fields an import may write; look-ups and types are the table's.
  const TCatalogueSchema& allowed = db.Catalogue().Schema(ImportSchema);
  const TCatalogueSchema& table = db.Catalogue().Schema(QStringLiteral("forex_trades"));
  bool changed = false;
  for (int i = 0; i < Data.Count(); ++i) {
    const QString field = MapImportFieldName(Data.Name(i));
    if (field.isEmpty() || !allowed.FindField(field))
      continue;
    const TCatalogueField* target = table.FindField(field);
    if (!target)
      continue;
    const QString text = Data.Text(i);
    QVariant value;
    // A value that does not convert refuses the trade, naming its field.
    try {
      // An empty look-up text leaves the value null. An unresolved text raises a plain Exception,
      // which the EConvertError handler below does not rewrap.
      if (target->IsLookup()) {
        if (!text.trimmed().isEmpty()) {
          const qint64 id = TQVLookupInfo::SingleQueryDBID(db, *target, text);
          if (id == -1)
            throw Exception(FormatText(QStringLiteral("IDS_IMPTRNOROW"), {orderID, field, text}));
          value = id;
        }
      } else if (field == QLatin1String("sideid") || field == QLatin1String("ordertype")) {
        const bool side = field == QLatin1String("sideid");
        const QStringList one = side ? QStringList{QStringLiteral("long"), QStringLiteral("l")} : QStringList{QStringLiteral("n"), QStringLiteral("open")};
        const QStringList two = side ? QStringList{QStringLiteral("short"), QStringLiteral("s")} : QStringList{QStringLiteral("y"), QStringLiteral("close")};
        // Example: sideid "L" gives 1. sideid "x" gives 0 and raises with "long/l" and "short/s"
        // as the accepted words.
        const qint64 code = KeywordCode(text, one, two);
        if (code == 0)
          throw EConvertError(FormatText(QStringLiteral("IDS_IMPNONEOF"), {text, one.join(u'/'), two.join(u'/')}));
        value = code;
      } else if (text.trimmed().isEmpty() && target->Type != TDbType::Text) {
        // No value.
      } else if (target->Type == TDbType::DateTime) {
        try {
          // Dates are stored as their numeric value; a parse failure is reported with the trimmed
          // text.
          value = double(XMLStrToDateTime(text.trimmed()));
        } catch (const EConvertError&) {
          throw EConvertError(FormatText(QStringLiteral("IDS_IMPNOTDATE"), {text.trimmed()}));
        }
      } else if (target->Type == TDbType::Float) {
        // Read as every importer reads a number (host/rtl/ImportNumber.h): an open rate "1,105" or a result
        // "1,500" is refused as ambiguous, an amount with more decimals than its column keeps too.
        double number = 0;
        // The column's decimal count bounds the reading, as the note above describes.
        const int decimals = ColumnDecimals(table.Name, field);
        if (const TImportNumberFault fault = ReadImportNumber(text, number, decimals); fault == TImportNumberFault::NotANumber)
          throw EConvertError(FormatText(QStringLiteral("IDS_IMPNOTNUM"), {text.trimmed()}));
        else if (fault != TImportNumberFault::None)
          throw EConvertError(ImportNumberFaultText(fault, text, decimals));
        CheckAmountRange(number, text);
        value = number;
      } else {
        // Text fields keep the file's text untrimmed.
        value = text;
      }
    } catch (const EConvertError& e) {
      // Conversion errors are rewrapped with the order id and the attribute's name as written in
      // the file, not the mapped field.
      throw EConvertError(FormatText(QStringLiteral("IDS_IMPTRFIELD"), {orderID, Data.Name(i), e.Message()}));
    }
    // On an update, a value equal to the stored one is skipped, so that only real changes count.
    if (found == 1 && TCustomXMLImportProcessor::SameValue(*target, trades.Value(field), value))
      continue;
    trades.SetValue(field, value);
    changed = true;
  }
  // An update that changed nothing is cancelled and counted as unchanged rather than posted.
  if (found == 1 && !changed) {
    trades.Cancel();
    APartHandler.CountRow(qroUnchanged);
    return;
  }
  trades.Post();
  // Once posted, the guard only closes the set.
  APartHandler.CountRow(found == 1 ? qroUpdated : qroInserted);
}
