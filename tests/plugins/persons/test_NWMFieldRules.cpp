// Field rules of contract rows as an editor raises them: the processing date, the rules of a chosen
// state and of a chosen quit reason (one applied after the other at once), rows whose defaults are
// loading, and rules that lead back to each other.
#include "NWMCalculationsFixture.h"

#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

namespace {

// The clock is fixed at Today, so any date that a rule stamps equals Today exactly and Text marks
// it " now".
class NWMFieldRulesTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    HostClock::setFixed(Today);
  }
  // The test row in edit, its field changes going to the rules.
  std::unique_ptr<TQVRecordSet> EditRow(const QVariantMap& AValues) {
    // An empty value map becomes a row with only a pnumber, so the insert still has a value to
    // write.
    Insert("test_policies", AValues.isEmpty() ? QVariantMap{{"pnumber", "P"}} : AValues);
    auto rows = std::make_unique<TQVRecordSet>(db(), QStringLiteral("test_policies"));
    rows->Open();
    // Rows from earlier cases stay in the table, and Last selects the most recent one for editing.
    rows->Last();
    rows->Edit();
    // Every field change of the row goes to the module's contract handler with the record set, row
    // number and field index. This is how a SetValue in a test runs the rules.
    rows->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int ARecNo, int AFieldIndex) {
      FDm->ContractRecordSetFieldChanged(ASender, ARecNo, AFieldIndex);
    };
    return rows;
  }
  // An absent value is "-". A field whose name ends in "date" is shown as an ISO day, followed by
  // " now" when it equals Today. For example, Today + 10.5 is shown as "2026-06-11".
  QString Text(const TQVRecordSet& ARows, const char* AField) const {
    const QVariant value = ARows.Value(QLatin1String(AField));
    if (value.isNull())
      return QStringLiteral("-");
    if (QByteArray(AField).endsWith("date"))
      return DateTimeToQDate(value.toDouble()).toString(Qt::ISODate) + (value.toDouble() == Today ? QStringLiteral(" now") : QString());
    return value.toString();
  }

  // Today carries a time of 10:30 while Earlier does not, so a stamped "now" can be told apart
  // from a date that the test wrote itself.
  const TDateTime Today = EncodeDateTime(2026, 6, 1, 10, 30, 0, 0);
  const TDateTime Earlier = EncodeDate(2026, 1, 15);
};

// Each case changes one field of a fresh row and reads eight fields. A start date that is set
// clears the processing date. When both become empty, an empty processing date is stamped now. A
// state without rules writes nothing. "Due" sets reminddate and startdate to now, clears
// denieddate and sets duedate to now + 10.5. "FromStart" counts from startdate, so an empty start
// empties duedate. A state's reason writes the reason, and then the reason's state and height.
TEST_F(NWMFieldRulesTest, StateAndReasonRulesFollowTheChangedField) {
  const qint64 plain = Insert("nwm_contractstates", {{"descr", "Plain"}});
  const qint64 quit = Insert("nwm_paymentreasons", {{"descr", "Quit"}, {"newcontractstateid", plain}, {"cancellationheight", 0.5}});
  const qint64 none = Insert("nwm_paymentreasons", {{"descr", "None"}, {"newcontractstateid", 0}, {"cancellationheight", 0}});
  const qint64 due = Insert("nwm_contractstates", {{"descr", "Due"}, {"contractstatesetfield", "reminddate; startdate"},
                                                   {"contractstateclearfield", "denieddate"}, {"contractduedatefield", "duedate"}, {"duetime", 10.5}});
  const qint64 fromStart = Insert("nwm_contractstates", {{"descr", "FromStart"}, {"contractduedatefield", "duedate"},
                                                         {"contractduestartdatefield", "startdate"}, {"duetime", 0}});
  const qint64 withReason = Insert("nwm_contractstates", {{"descr", "Cancelled"}, {"updatecontractcancellationreason", true},
                                                          {"contractcancellationreasonid", quit}});
  const qint64 customer = Insert("adresses", {{"name", "Customer"}});
  struct TCase {
    const char* Name;
    QVariantMap Row;
    const char* Field;
    QVariant Value;
    QStringList Expected;  // startdate denieddate processingdate duedate reminddate quitreasonid contractstateid cancellationheight
  };
  // The expected due day is Today plus "Due"'s duetime of 10.5 days: June 1 at 10:30 becomes June
  // 11.
  const QString dueDay = DateTimeToQDate(Today + 10.5).toString(Qt::ISODate);
  const QString q = QString::number(quit), p = QString::number(plain);
  const TCase cases[] = {
      {"start set clears processing", {{"processingdate", Earlier}}, "startdate", Earlier,
       {"2026-01-15", "-", "-", "-", "-", "-", "-", "-"}},
      {"both empty stamps an empty processing date", {{"startdate", Earlier}}, "startdate", QVariant(),
       {"-", "-", "2026-06-01 now", "-", "-", "-", "-", "-"}},
      {"both empty keeps a set processing date", {{"startdate", Earlier}, {"processingdate", Earlier}}, "startdate", QVariant(),
       {"-", "-", "2026-01-15", "-", "-", "-", "-", "-"}},
      {"an empty state changes nothing", {{"duedate", Earlier}}, "contractstateid", plain, {"-", "-", "-", "2026-01-15", "-", "-", p, "-"}},
      {"set, clear and due from now", {{"denieddate", Earlier}}, "contractstateid", due,
       {"2026-06-01 now", "-", "-", dueDay, "2026-06-01 now", "-", QString::number(due), "-"}},
      {"due from an empty start clears", {{"duedate", Earlier}}, "contractstateid", fromStart,
       {"-", "-", "-", "-", "-", "-", QString::number(fromStart), "-"}},
      {"due time 0 is the start", {{"startdate", Earlier}}, "contractstateid", fromStart,
       {"2026-01-15", "-", "-", "2026-01-15", "-", "-", QString::number(fromStart), "-"}},
      {"the same reason is not written", {{"quitreasonid", quit}, {"cancellationheight", 0.25}}, "contractstateid", withReason,
       {"-", "-", "-", "-", "-", q, QString::number(withReason), "0.25"}},
      {"a state's reason brings the reason's state at once", {}, "contractstateid", withReason,
       {"-", "-", "-", "-", "-", q, p, "0.5"}},
      {"a reason without state or height", {{"contractstateid", due}}, "quitreasonid", none,
       {"-", "-", "-", "-", "-", QString::number(none), QString::number(due), "-"}},
      {"another look-up field does nothing", {}, "customerid", customer, {"-", "-", "-", "-", "-", "-", "-", "-"}},
  };
  for (const TCase& c : cases) {
    QVariantMap row = c.Row;
    // The case name becomes the pnumber, so each row in the table is told apart.
    row.insert("pnumber", QLatin1String(c.Name));
    auto rows = EditRow(row);
    // This SetValue raises OnFieldChanged and runs the rules for this one field.
    rows->SetValue(QLatin1String(c.Field), c.Value);
    QStringList actual;
    for (const char* field : {"startdate", "denieddate", "processingdate", "duedate", "reminddate", "quitreasonid", "contractstateid",
                              "cancellationheight"})
      actual.append(Text(*rows, field));
    EXPECT_EQ(actual, c.Expected) << c.Name;
  }

  // Rows whose defaults are loading or that are read again after their post keep their values.
  auto rows = EditRow({{"processingdate", Earlier}});
  // The start date is set while the defaults are loading, which in the first case clears
  // processingdate. Here the processing date is kept.
  rows->LoadDefaultValues([&] { rows->SetValue(QStringLiteral("startdate"), Earlier); });
  EXPECT_EQ(Text(*rows, "processingdate"), "2026-01-15");
  EXPECT_EQ(rows->GetRecordState(rows->RecNo()), 0);
  rows->Post();
  // After the post the row is read as stored, and the processing date is still the one the test
  // wrote.
  EXPECT_EQ(Text(*rows, "processingdate"), "2026-01-15") << "as stored";
}

// States A and B each carry a reason whose new state is the other one, so setting either state
// would lead around the loop without end.
TEST_F(NWMFieldRulesTest, RulesLeadingBackToEachOtherStopWithAnErrorNamingTheRow) {
  const qint64 first = Insert("nwm_contractstates", {{"descr", "A"}, {"updatecontractcancellationreason", true}});
  const qint64 second = Insert("nwm_contractstates", {{"descr", "B"}, {"updatecontractcancellationreason", true}});
  const qint64 toSecond = Insert("nwm_paymentreasons", {{"descr", "to B"}, {"newcontractstateid", second}});
  const qint64 toFirst = Insert("nwm_paymentreasons", {{"descr", "to A"}, {"newcontractstateid", first}});
  // The reasons are linked only after both reasons exist, because each state needs the id of the
  // reason that leads to the other state.
  for (const auto& [state, reason] : {std::pair{first, toSecond}, {second, toFirst}}) {
    TClientSQL sql(db(), QStringLiteral("nwm_contractstates"), csaUpdate);
    sql.AddField(QStringLiteral("contractcancellationreasonid"), reason);
    sql.Filters().AddFilter(QStringLiteral("id"), state);
    sql.Execute();
  }
  auto rows = EditRow({});
  try {
    rows->SetValue(QStringLiteral("contractstateid"), first);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The error names the record set and row 0 (the only row in test_policies at this point), and
    // the count of nested changes at which it stopped.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Record set \"test_policies\", row 0: field \""))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("16 nested changes"))) << e.Message().toStdString();
  }
  // A state naming a field the row lacks fails naming it; the fields before it are written.
  const qint64 broken = Insert("nwm_contractstates", {{"descr", "Broken"}, {"contractstatesetfield", "reminddate;nosuchdate"}});
  auto missing = EditRow({});
  try {
    missing->SetValue(QStringLiteral("contractstateid"), broken);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("\"nosuchdate\""))) << e.Message().toStdString();
  }
  // The earlier field keeps its stamp, because the error does not undo what was already written.
  EXPECT_EQ(Text(*missing, "reminddate"), "2026-06-01 now");
  // Suspended events run no rule.
  auto quiet = EditRow({});
  quiet->SuspendEvents();
  quiet->SetValue(QStringLiteral("contractstateid"), first);
  // No rule ran, so the reason of state A was never written.
  EXPECT_EQ(Text(*quiet, "quitreasonid"), "-");
}

}  // namespace
