/*
 * Splits a booking among the provision participants configured for the booked person.
 * AddSpecialProvision scans the participant rows of the persons main data module and keeps those
 * of the address whose product type group, product type, structure mode and amount sign fit. It
 * derives each part with PartOf and hands it to BookPart, which either reports it to an
 * information query or books it as a person account record through the owner. The record's product
 * type group and type are read on demand, at most once per call, through TRecordProductTypes.
 */
#include "_NWMSpecialProvisions.h"

#include "_NWMAccountBooking.h"
#include "_NWMPersonAccountRecords.h"
#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

#include <QRegularExpression>
#include <limits>

namespace {
// Amount mode 0 reads a row's amount as a percent of the booking; any other mode reads it as a
// fixed amount.
constexpr int AmountModePercent = 0;
}  // namespace

// What one call hands on to each participant's booking.
struct TNWMSpecialProvisions::TBooking {
  INWMCalcRecord& Record;
  qint64 PayRecordType;
  qint64 AccountTypeID;
  double ProvisionsFactor;
  INamedVariantListData* Info;
};

class TNWMSpecialProvisions::TRecordProductTypes {
public:
  explicit TRecordProductTypes(INWMCalcRecord& ARecord) : FRecord(ARecord) {}
  qint64 Group() {
    if (FGroup == Unread)
      FGroup = FRecord.Get_ProductTypeGroupDBID();
    return FGroup;
  }
  qint64 Type() {
    if (FType == Unread)
      FType = FRecord.Get_ProductTypeDBID();
    return FType;
  }

private:
  // The smallest qint64 marks a value not read yet, so any id the record answers, -1 included, is
  // kept after the first read.
  static constexpr qint64 Unread = std::numeric_limits<qint64>::min();
  INWMCalcRecord& FRecord;
  qint64 FGroup = Unread;
  qint64 FType = Unread;
};

TQVRecordSet& TNWMSpecialProvisions::Participants() {
  // Raises when the main data module or its participant record set is absent; an open set is
  // checked for a refresh and a closed one is opened.
  if (!dmPluginQVNWMMain || !dmPluginQVNWMMain->qvrsProvisionParticipiants)
    throw Exception(QStringLiteral("Special provisions: the persons main data module is not loaded"));
  TQVRecordSet& rows = *dmPluginQVNWMMain->qvrsProvisionParticipiants;
  if (rows.Active())
    rows.CheckForRefresh();
  else
    rows.Open();
  return rows;
}

// A row for both structure modes also covers the own and the structure volume bookings.
bool TNWMSpecialProvisions::StructModeApplies(int ARowMode, TStructBookingMode ABookingMode) {
  // A row with sbmNone applies to every booking mode.
  return ARowMode == sbmNone || ARowMode == ABookingMode ||
         (ARowMode == sbmBoth && (ABookingMode == sbmEV || ABookingMode == sbmUV));
}

// Sign mode 0 takes every amount, 1 zero and positive ones, 2 negative ones; any other mode takes
// none.
bool TNWMSpecialProvisions::SignApplies(int ASignMode, double AAmount) {
  switch (ASignMode) {
  case 0:
    return true;
  case 1:
    return AAmount >= 0;
  case 2:
    return AAmount < 0;
  default:
    return false;
  }
}

// A fixed part of a booking of 0 is no share of it: its percent is 0, never a division by zero.
TNWMSpecialProvisions::TPart TNWMSpecialProvisions::PartOf(int AAmountMode, double ARowAmount, double AAmount,
                                                           double AProvisionsPercent) {
  // Percent mode example: a row amount of 10 on a booking of 200 with provisions percent 50 gives
  // a part of 20 at 5 percent. In fixed mode, a row amount of 15 on a booking of 300 gives 15 at 5
  // percent.
  if (AAmountMode == AmountModePercent)
    return {ARowAmount * AAmount / 100, ARowAmount * AProvisionsPercent / 100};
  return {ARowAmount, AAmount == 0 ? 0 : ARowAmount * 100 / AAmount};
}

void TNWMSpecialProvisions::AddSpecialProvision(INWMCalcRecord* ANWMCalcRecord, qint64 AddressID, double Amount,
                                                const QString& Descr, qint64 PayRecordType,
                                                TStructBookingMode AStructBookingMode, double& AAmountUsed,
                                                qint64 AccountTypeID, double AProvisionsFactor,
                                                double AProvisionsPercent, INamedVariantListData* AAccountRecAdvInfo) {
  // Reset first, so the out value never carries a sum from an earlier call.
  AAmountUsed = 0;
  if (!ANWMCalcRecord)
    throw Exception(QStringLiteral("Special provision for person %1: no booking record given").arg(AddressID));
  // The placeholder in a row's text is replaced by the caller's Descr, in any letter case.
  static const QRegularExpression callerText(QStringLiteral("%PMTDESCR%"), QRegularExpression::CaseInsensitiveOption);
  TRecordProductTypes productTypes(*ANWMCalcRecord);
  const TBooking booking{*ANWMCalcRecord, PayRecordType, AccountTypeID, AProvisionsFactor, AAccountRecAdvInfo};
  TQVRecordSet& rows = Participants();
  for (int row = 0; row < rows.RecordCount(); ++row) {
    const auto id = [&](const char* AField) { return rows.Value(row, QLatin1String(AField)).toLongLong(); };
    const auto number = [&](const char* AField) { return rows.Value(row, QLatin1String(AField)).toInt(); };
    if (id("addressid") != AddressID)
      continue;
    // Group and type ids below 1 on a row mean any; the record's own ids are read only when a row
    // names one.
    if (id("producttypegroupid") >= 1 && id("producttypegroupid") != productTypes.Group())
      continue;
    if (id("producttypeid") >= 1 && id("producttypeid") != productTypes.Type())
      continue;
    if (!StructModeApplies(number("structbookingmode"), AStructBookingMode) ||
        !SignApplies(number("amountsignmode"), Amount))
      continue;
    const TPart part = PartOf(number("amountmode"), rows.Value(row, QStringLiteral("amount")).toDouble(), Amount,
                              AProvisionsPercent);
    QString text = rows.Value(row, QStringLiteral("descr")).toString();
    text.replace(callerText, Descr);
    const qint64 participant = id("participiantaddressid");
    // Rows without a participant are skipped after their part is derived and add nothing to
    // AAmountUsed.
    if (participant <= 0)
      continue;
    // The part is added before it is booked, so a booking that raises still leaves its part in
    // AAmountUsed.
    AAmountUsed += part.Amount;
    BookPart(booking, participant, part, text);
  }
}

void TNWMSpecialProvisions::BookPart(const TBooking& ABooking, qint64 AParticipant, const TPart& APart,
                                     const QString& AText) {
  INWMCalcRecord& record = ABooking.Record;
  // An information query receives only participant, amount and percent; nothing is booked.
  if (record.Get_QueryInformationOnly()) {
    record.Do_PersonInformationQueryResult(AParticipant, APart.Amount, APart.Percent, 0);
    return;
  }
  // The contract list is held for the call, since the booking takes only its raw pointer.
  IntfPtr<IContractInfos> contractInfos = record.Get_ContractInfos();
  TNWMAccountBooking part;
  part.ContractInfos = contractInfos.get();
  part.ExecuteDBID = record.Get_Pay_ExecuteDBID();
  part.AddressID = AParticipant;
  part.Amount = APart.Amount;
  part.ValDate = record.Get_Pay_ValDate();
  part.Descr = AText;
  part.PayRecordType = ABooking.PayRecordType;
  part.ProductDBID = record.Get_ProductDBID();
  part.ProductBruttoRecordDBID = record.Get_Pay_BruttoRecDBID();
  // Participants' parts are always booked as structure volume, whatever mode the caller's booking
  // had.
  part.StructBookingMode = sbmUV;
  part.AccountTypeID = ABooking.AccountTypeID;
  part.ProvisionsFactor = ABooking.ProvisionsFactor;
  part.ProvisionsPercent = APart.Percent;
  part.Info = ABooking.Info;
  // Each part becomes its own account record of the participant, with the caller's pay record
  // type, account type, factor and extra info.
  FOwner.PersonAccountRecords().AddPersonAccountRecord(part);
}
