/*
 * Writes one person account row per booking. AddPersonAccountRecord finds the contract owner and
 * currency when the booking names a product, and the person's currency in every case. It converts
 * amount and dealed volume when the two currencies differ, and VolumeKind decides whether the
 * dealed volume counts as own volume, structure volume or neither. The row is then inserted and a
 * log line is written for the person. Extra values attached to the booking become further columns,
 * after hints are dropped and engine columns refused.
 */
#include "plugins/src/persons/_NWMPersonAccountRecords.h"

#include "host/calc/BookingHints.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/qvxml/INamedVariantListData.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "plugins/src/persons/_NWMBookingBatch.h"
#include "plugins/src/persons/_NWMPersonAccountServices.h"

namespace {

const QString AccountRecords = QStringLiteral("nwm_accountrecords");
// The columns the engine writes itself; a booking's extra values may name none of them.
const QStringList EngineColumns = {
    QStringLiteral("id"),        QStringLiteral("adressid"),      QStringLiteral("amount"),
    QStringLiteral("valdate"),   QStringLiteral("descr"),         QStringLiteral("payrecordtypeid"),
    QStringLiteral("productid"), QStringLiteral("productbruttorecordid"), QStringLiteral("executeid"),
    QStringLiteral("calcpassid"), QStringLiteral("currencyid"),   QStringLiteral("dvol"),
    QStringLiteral("accounttypeid"), QStringLiteral("provfactor"), QStringLiteral("provpercent"),
    QStringLiteral("evdvol"),    QStringLiteral("uvdvol"),        QStringLiteral("isevbooking"),
    QStringLiteral("isuvbooking"), QStringLiteral("isovbooking"), QStringLiteral("ispayout"),
    QStringLiteral("sourcepersoncalcmodegroupid")};

// This runs while the insert is built, so a bad extra value raises before anything is sent. Hint
// names are skipped, and the column is named as the schema field spells it.
void AddInfoColumns(TClientSQL& AInsert, INamedVariantListData* AInfo, const TCatalogueSchema& ASchema) {
  if (!AInfo) return;
  for (int i = 0; i < AInfo->GetCount(); ++i) {
    const QString name = AInfo->GetName(i);
    if (BookingHints::IsHint(name)) continue;
    const TCatalogueField* field = ASchema.FindField(name);
    if (!field || EngineColumns.contains(name, Qt::CaseInsensitive))
      throw Exception(QStringLiteral("Person account booking: the extra value \"%1\" names no column of \"%2\" that a booking may set")
                          .arg(name, AccountRecords));
    AInsert.AddField(field->Name, AInfo->GetValue(i));
  }
}

// The stamp a booking's extra values name for its person rows; -1 when none.
qint64 RateStampHint(INamedVariantListData* AInfo) {
  // The first name that matches the rate stamp hint, ignoring case, wins. A value that is not a
  // number reads as 0, which the caller treats like no hint.
  for (int i = 0; AInfo && i < AInfo->GetCount(); ++i)
    if (AInfo->GetName(i).compare(BookingHints::RateStamp(), Qt::CaseInsensitive) == 0)
      return AInfo->GetValue(i).toLongLong();
  return -1;
}

}  // namespace

qint64 TNWMPersonAccountRecords::AddPersonAccountRecord(const TNWMAccountBooking& ABooking) {
  qint64 sellingPartner = -1;
  TCurrencies currencies;
  // Without a product the selling partner stays -1, and the contract currency is set to the
  // person's below, so no conversion happens.
  if (ABooking.ProductDBID > 0) {
    sellingPartner = FServices.GetContractOwnerDBID(ABooking.ContractInfos, ABooking.ProductDBID);
    currencies.Contract = FServices.GetContractCurrencyDBID(ABooking.ContractInfos, ABooking.ProductDBID);
    FServices.ResolveCurrencyDBID(currencies.Contract);
  }
  currencies.Person = FServices.GetPersonCurrencyDBID(ABooking.AddressID);
  FServices.ResolveCurrencyDBID(currencies.Person);
  if (ABooking.ProductDBID <= 0) currencies.Contract = currencies.Person;

  double amount = ABooking.Amount;
  double dealedVolume = ABooking.DealedVolume;
  QString descr = ABooking.Descr;
  if (currencies.Contract != currencies.Person) ConvertToPersonCurrency(ABooking, currencies, amount, dealedVolume, descr);
  const qint64 id = Insert(ABooking, amount, dealedVolume, descr, currencies.Person, VolumeKind(ABooking, sellingPartner));
  // The log shows the booking's amount before conversion, next to a description that may carry the
  // rate text.
  FServices.WritePersonLog(FServices.GetTextFmt(QStringLiteral("IDS_ACRRADD"),
                                                {FormatAmount(ABooking.Amount), FServices.GetPayRecordTypeDescr(ABooking.PayRecordType), descr,
                                                 FServices.GetAccountTypeDescr(ABooking.AccountTypeID)}),
                           ltInfo, ABooking.AddressID);
  return id;
}

void TNWMPersonAccountRecords::ConvertToPersonCurrency(const TNWMAccountBooking& ABooking, const TCurrencies& ACurrencies,
                                                       double& AAmount, double& ADealedVolume, QString& ADescr) {
  TCurrenciesPlugin& currencies = FServices.Currencies();
  qint64 stamp = RateStampHint(ABooking.Info);
  // The stamp comes from the hint, then from the contract infos' exchange rate, then from the
  // stamp valid on the value date. Each fallback runs only while the stamp is below 1.
  if (stamp < 1 && ABooking.ContractInfos) stamp = ABooking.ContractInfos->Get_ExRateDBID();
  if (stamp < 1) stamp = currencies.GetExRateStampDBID(ABooking.ValDate);
  const double before = AAmount;
  double rate = 0;
  // ConvertCurrency changes AAmount in place and hands back the rate it used. A refusal raises
  // with the currencies' last error before the description or the log is touched.
  if (!currencies.ConvertCurrency(ACurrencies.Contract, ACurrencies.Person, AAmount, rate, stamp, true))
    throw Exception(currencies.GetLastError());
  const QString rateText = currencies.GetExRateText(ACurrencies.Contract, ACurrencies.Person, rate, FServices.FormatSettings());
  // A description "Fee" becomes "Fee (" followed by the rate text and ")"; an empty description
  // becomes just the bracketed rate text.
  if (!ADescr.isEmpty()) ADescr += u' ';
  ADescr += u'(' + rateText + u')';
  FServices.WriteLog(FServices.GetTextFmt(QStringLiteral("IDS_EXCH"), {FormatAmount(before), FormatAmount(AAmount), rateText}), ltHint);
  // The dealed volume is multiplied by the same rate as the amount.
  ADealedVolume *= rate;
}

TStructBookingMode TNWMPersonAccountRecords::VolumeKind(const TNWMAccountBooking& ABooking, qint64 ASellingPartnerDBID) {
  // Only sbmBoth is decided here. The selling partner himself gets own volume, a person above him
  // in the pass structure gets structure volume, and anyone else gets neither.
  if (ABooking.StructBookingMode != sbmBoth) return ABooking.StructBookingMode;
  if (ABooking.AddressID == ASellingPartnerDBID) return sbmEV;
  return IsPersonOnUpline(FServices.PassPersonStructure(), ABooking.AddressID, ASellingPartnerDBID) ? sbmUV : sbmNone;
}

bool TNWMPersonAccountRecords::IsPersonOnUpline(IPersonStructure* AStructure, qint64 APersonID, qint64 AStartID) {
  if (APersonID == AStartID) return true;
  if (!AStructure) return false;
  IPersonItem* item = AStructure->GetItemByID(AStartID);
  for (int step = 0; item && step < AStructure->GetCount(); ++step) {
    if (item->GetID() == APersonID) return true;
    item = AStructure->GetItemByID(item->GetBossID());
  }
  return false;
}

qint64 TNWMPersonAccountRecords::Insert(const TNWMAccountBooking& ABooking, double AAmount, double ADealedVolume, const QString& ADescr,
                                        qint64 ACurrencyDBID, TStructBookingMode AVolumeKind) {
  // Own or structure volume is flagged only when the kind fits and the booking also allows that
  // kind. Otherwise the matching volume column is written as 0.
  const bool own = AVolumeKind == sbmEV && ABooking.BookEVVol;
  const bool structure = AVolumeKind == sbmUV && ABooking.BookUVVol;
  TClientSQL insert(FServices.Database(), AccountRecords, csaInsert);
  insert.AddField(QStringLiteral("adressid"), ABooking.AddressID);
  insert.AddField(QStringLiteral("amount"), AAmount);
  insert.AddField(QStringLiteral("valdate"), ABooking.ValDate);
  insert.AddField(QStringLiteral("descr"), ADescr);
  insert.AddField(QStringLiteral("payrecordtypeid"), ABooking.PayRecordType);
  insert.AddField(QStringLiteral("productid"), ABooking.ProductDBID);
  insert.AddField(QStringLiteral("productbruttorecordid"), ABooking.ProductBruttoRecordDBID);
  insert.AddField(QStringLiteral("executeid"), ABooking.ExecuteDBID);
  insert.AddField(QStringLiteral("calcpassid"), FServices.CurrentCalcPass());
  insert.AddField(QStringLiteral("currencyid"), ACurrencyDBID);
  // BookVol governs only the plain dvol column; the own and structure columns follow their own
  // flags.
  insert.AddField(QStringLiteral("dvol"), ABooking.BookVol ? ADealedVolume : 0.0);
  // The account type keeps its full id.
  insert.AddField(QStringLiteral("accounttypeid"), double(ABooking.AccountTypeID));
  insert.AddField(QStringLiteral("provfactor"), ABooking.ProvisionsFactor);
  insert.AddField(QStringLiteral("provpercent"), ABooking.ProvisionsPercent);
  insert.AddField(QStringLiteral("evdvol"), own ? ADealedVolume : 0.0);
  insert.AddField(QStringLiteral("uvdvol"), structure ? ADealedVolume : 0.0);
  insert.AddField(QStringLiteral("isevbooking"), own);
  insert.AddField(QStringLiteral("isuvbooking"), structure);
  insert.AddField(QStringLiteral("isovbooking"), ABooking.IsOverRun);
  insert.AddField(QStringLiteral("ispayout"), ABooking.IsPayOut);
  insert.AddField(QStringLiteral("sourcepersoncalcmodegroupid"), FServices.GetPersonCalcModeGroupID(ABooking.AddressID));
  // The extra value columns are added last, after every engine column.
  AddInfoColumns(insert, ABooking.Info, FServices.Database().Catalogue().Schema(AccountRecords));
  qint64 id = -1;
  if (!TNWMBookingBatch::Insert(FServices.Database(), insert, AccountRecords, id))
    throw Exception(FServices.GetTextFmt(QStringLiteral("IDS_EACR"), {}));
  return id;
}

QString TNWMPersonAccountRecords::FormatAmount(double AValue) {
  return FormatFloat(QStringLiteral("#,##0.00"), AValue, FServices.FormatSettings());
}
