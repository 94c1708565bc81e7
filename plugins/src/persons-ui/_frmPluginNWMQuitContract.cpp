/*
 * Holds the quit-contract dialog's logic, with no widgets, over the focused row of a record set
 * the caller links. Each button method first checks its preconditions and calls Refuse, which
 * raises the localized text and changes nothing. It then hands its values to Write, which edits
 * the row, posts it and sets the result to mrOK only once the post succeeded. Text looks keys up
 * in the persons form texts for the language set by SetLanguage.
 */
#include "plugins/src/persons-ui/_frmPluginNWMQuitContract.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TfrmPluginNWMQuitContract::TfrmPluginNWMQuitContract() {
  // Without the data module the id stays -1, which CheckQuitState refuses before any write.
  if (dmPluginQVNWMMain) FQuitStateID = dmPluginQVNWMMain->DefaultContractStateQuit();
}

QString TfrmPluginNWMQuitContract::Text(const QString& AKey) const { return PersonsFormTexts().Text(AKey, FLanguage); }

const QStringList& TfrmPluginNWMQuitContract::DetailFields() {
  // A function-local static, so the list is built once on first call and shared by every dialog.
  static const QStringList fields = {
      QStringLiteral("pnumber"),  QStringLiteral("ownerid"),   QStringLiteral("customerid"),       QStringLiteral("prtypeid"),
      QStringLiteral("startdate"), QStringLiteral("stopdate"), QStringLiteral("societyid"),        QStringLiteral("insuredaddressid"),
      QStringLiteral("quitdate"), QStringLiteral("mainsettlementmonth"), QStringLiteral("mainsettlementday")};
  return fields;
}

// Raises and never returns, so a refused button writes nothing and leaves the modal result as it
// was.
void TfrmPluginNWMQuitContract::Refuse(const char* AKey) const { throw EQVUserMessageException(Text(QLatin1String(AKey))); }

// Worked example: month 4, day 31 gives day 30, as day 31 lies past April's end. Month 3, day 0
// gives March 31 of today's year.
TDateTime TfrmPluginNWMQuitContract::NextMainSettlementDate(int AMonth, int ADay, TDateTime AToday) const {
  if (AMonth < 1 || AMonth > 12) Refuse("IDS_NOMAINSETT");
  const int year = YearOf(AToday);
  const int last = DaysInAMonth(year, AMonth);
  const int day = ADay <= 0 || ADay > last ? last : ADay;
  const TDateTime date = EncodeDate(year, AMonth, day);
  // DateOf drops the time of day, so a call on the renewal day itself already yields next year's
  // date.
  return DateOf(AToday) >= date ? IncYear(date, 1) : date;
}

// The row's month and day are read with today's date. A month outside 1-12 is refused here, before
// anything is written.
TDateTime TfrmPluginNWMQuitContract::NextMainSettlementDate() const {
  return NextMainSettlementDate(int(FContractRecordSet->AsInteger(QStringLiteral("mainsettlementmonth"))),
                                int(FContractRecordSet->AsInteger(QStringLiteral("mainsettlementday"))), Date());
}

TDateTime TfrmPluginNWMQuitContract::Extended(TDateTime AStopDate, TExtendStep AStep) {
  switch (AStep) {
    case esYear: return IncYear(AStopDate, 1);
    case esHalfYear: return IncMonth(AStopDate, 6);
    case esQuarter: return IncMonth(AStopDate, 3);
    case esMonth: return IncMonth(AStopDate, 1);
    case esWeek: return IncDay(AStopDate, 7);
  }
  // Reached only for a step value outside the enum; the stop date is then kept as it is.
  return AStopDate;
}

TDateTime TfrmPluginNWMQuitContract::StopDate() const { return FContractRecordSet->AsDateTime(QStringLiteral("stopdate")); }

void TfrmPluginNWMQuitContract::Write(const QVariantMap& AValues) {
  TQVCustomRecordSet& contract = *FContractRecordSet;
  // A row the caller already has in edit or insert stays in that state. Its pending changes are
  // posted together with these values.
  const bool editing = contract.State() != rsBrowse;
  if (!editing) contract.Edit();
  try {
    for (auto it = AValues.begin(); it != AValues.end(); ++it) contract.SetValue(it.key(), it.value());
    contract.Post();
  } catch (...) {
    // Cancels only an edit this call started. A caller's own pending edit is not discarded on
    // failure.
    if (!editing && contract.State() != rsBrowse) contract.Cancel();
    throw;
  }
  FModalResult = mrOK;
}

// A quit contract takes the configured quit state; without one it would be written with no state at all.
void TfrmPluginNWMQuitContract::CheckQuitState() const {
  TClientSQL state(HostDatabaseRef(), QStringLiteral("nwm_contractstates"), csaSelect);
  state.AddField(QStringLiteral("id"));
  state.Filters().AddFilter(QStringLiteral("id"), FQuitStateID);
  // The short-circuit skips the query for an id of zero or less. A zero result from Execute means
  // the configured state is not in the table.
  if (FQuitStateID <= 0 || state.Execute() == 0) Refuse("IDS_NOQUITSTATE");
}

void TfrmPluginNWMQuitContract::QuitAtExpiry() {
  CheckQuitState();
  if (StopDate() <= MinDateTime) Refuse("IDS_NOSTOPDTAE");
  Write({{QStringLiteral("contractstateid"), FQuitStateID}, {QStringLiteral("quitdate"), StopDate()}});
}

void TfrmPluginNWMQuitContract::QuitToday() {
  CheckQuitState();
  Write({{QStringLiteral("contractstateid"), FQuitStateID}, {QStringLiteral("quitdate"), Now()}});
}

void TfrmPluginNWMQuitContract::ExtendToMainSettlement() {
  // The new stop date is the day before the next main renewal. For renewal month 7 and day 1 it
  // becomes June 30, this year or the next.
  Write({{QStringLiteral("stopdate"), IncDay(NextMainSettlementDate(), -1)}});
}

void TfrmPluginNWMQuitContract::Extend() {
  // Same range check as NextMainSettlementDate, so Extend never raises IDS_NOMAINSETT and falls
  // back to a year instead.
  const qint64 month = FContractRecordSet->AsInteger(QStringLiteral("mainsettlementmonth"));
  if (month >= 1 && month <= 12)
    ExtendToMainSettlement();
  else
    ExtendBy(esYear);
}

// A contract without stop date has nothing to extend.
void TfrmPluginNWMQuitContract::ExtendBy(TExtendStep AStep) {
  if (StopDate() <= MinDateTime) Refuse("IDS_NOSTOPDTAE");
  Write({{QStringLiteral("stopdate"), Extended(StopDate(), AStep)}});
}

void TfrmPluginNWMQuitContract::EditContract(int APositionX, int APositionY) {
  // Returns silently when there is no data module, no record set or no current row. The dialog's
  // result is never touched here.
  if (!dmPluginNWMCalculations || !FContractRecordSet || FContractRecordSet->Eof()) return;
  qint64 id = VarToInt64Def(FContractRecordSet->Value(QStringLiteral("id")), -1);
  // Ids fall back to -1 when the field holds no convertible value.
  dmPluginNWMCalculations->DoAddEditContract(5, id, APositionX, APositionY, VarToInt64Def(FContractRecordSet->Value(QStringLiteral("prtypeid")), -1),
                                             VarToInt64Def(FContractRecordSet->Value(QStringLiteral("customerid")), -1), {}, 2);
}
