// The storno and booking splitter settings without a screen: parts following the focused master, the
// refusals of a part without master and of a master still named, a deletion with its parts, the rule
// items' order and the cached lists emptied on close.
#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfig.h"
#include "plugins/src/persons-ui/_frmPluginNWMStornoSettings.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {

// Each test gets the base fixture's database plus a main data module. Count and Column read rows
// back without going through the forms under test, so a form's own caching cannot hide what was
// really stored.
class SettingsFormsTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The module is built on FPlugin, so it is created after the base SetUp. TearDown resets it
    // before the base TearDown, so it never outlives the plugin.
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  }
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  // Selects only ids, with at most one equality filter. An empty AField counts the whole table.
  // For example, Count("nwm_paymentsplittertypeitems", "paymentsplittertypeid", free) gives 2
  // right after setup.
  int Count(const QString& ATable, const QString& AField = {}, qint64 AValue = 0) {
    TClientSQL sql(db(), ATable, csaSelect);
    sql.AddField(QStringLiteral("id"));
    if (!AField.isEmpty()) sql.Filters().AddFilter(AField, AValue);
    sql.Execute();
    return int(sql.Rows().size());
  }
  // Values come out in record order, so comparing two lists also checks the record set's sort
  // order.
  static QStringList Column(TQVRecordSet& ASet, const QString& AField) {
    QStringList values;
    for (int row = 0; row < ASet.RecordCount(); ++row) values << ASet.Value(row, AField).toString();
    return values;
  }
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
};

TEST_F(SettingsFormsTest, DeletingAndAddingUnderTheFocusedMaster) {
  // The splitter "Geteilt" is named by a person's settings, "Frei" by nobody; each has two parts.
  const qint64 named = Insert(QStringLiteral("nwm_paymentsplittertypes"), {{QStringLiteral("descr"), QStringLiteral("Geteilt")}});
  const qint64 free = Insert(QStringLiteral("nwm_paymentsplittertypes"), {{QStringLiteral("descr"), QStringLiteral("Frei")}});
  // Two parts each for named and free, four parts in all. These counts are what the cases below
  // start from.
  for (qint64 master : {named, named, free, free})
    Insert(QStringLiteral("nwm_paymentsplittertypeitems"), {{QStringLiteral("paymentsplittertypeid"), master}, {QStringLiteral("splitfactor"), 0.5}});
  const qint64 person = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Berater")}});
  // This settings row is what makes the "Geteilt" splitter "still used by 1 records".
  Insert(QStringLiteral("nwm_addressfields"), {{QStringLiteral("addressid"), person}, {QStringLiteral("paymentsplittertypeid"), named}});

  TfrmNWMPaymentSplitterConfig form;
  form.SetLanguage(QStringLiteral("en"));
  TNWMMasterDetailSettings& splitters = form.Splitters();
  // After the show, masters are expected in descr order, "Frei" before "Geteilt". The first master
  // is focused, so MasterID is free and Detail holds its two parts.
  form.AfterShow(true);
  ASSERT_EQ(Column(splitters.Master(), QStringLiteral("descr")), (QStringList{"Frei", "Geteilt"}));
  EXPECT_EQ(splitters.MasterID(), free);
  EXPECT_EQ(splitters.Detail().RecordCount(), 2);

  // A deletion of the master that fails leaves its parts: they go in the master's transaction.
  {
    // The listener lives only inside this block, so its refusal does not reach the cases below. It
    // refuses in phase 0 on the master table. The parts must still count 2 afterwards, so their
    // deletion has to roll back with the master's.
    TQVSQLDeleteNotifyListener refusing(db());
    refusing.OnExecute = [](TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& ADelete) {
      if (ADelete.Phase() == 0 && ADelete.IsTable(QStringLiteral("nwm_paymentsplittertypes"))) ADelete.Refuse(QStringLiteral("kept"));
    };
    ASSERT_TRUE(splitters.Master().Locate(QStringLiteral("id"), free));
    EXPECT_THROW(splitters.Master().Delete(), Exception);
    EXPECT_EQ(Count(QStringLiteral("nwm_paymentsplittertypeitems"), QStringLiteral("paymentsplittertypeid"), free), 2);
  }

  struct TCase {
    const char* Name;
    qint64 Master;
    QString Refusal;  // empty: deleted
    int SplittersLeft, PartsLeft;
  };
  // The order matters. Named is tried first and refused, leaving 2 splitters and 4 parts. Then
  // free is deleted with its two parts, leaving 1 splitter and 2 parts.
  const TCase cases[] = {
      {"named by a person: refused, parts kept", named, QStringLiteral("\"Geteilt\" is still used by 1 records and cannot be deleted."), 2, 4},
      {"named by nobody: deleted with its parts", free, QString(), 1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(splitters.Master().Locate(QStringLiteral("id"), c.Master));
    EXPECT_EQ(splitters.Detail().RecordCount(), 2) << "the parts follow the focused master";
    // Stays empty when Delete succeeds. Only user messages are caught, so any other exception
    // fails the test.
    QString refusal;
    try {
      splitters.Master().Delete();
    } catch (const EQVUserMessageException& e) {
      refusal = e.Message();
    }
    EXPECT_EQ(refusal, c.Refusal);
    EXPECT_EQ(Count(QStringLiteral("nwm_paymentsplittertypes")), c.SplittersLeft);
    EXPECT_EQ(Count(QStringLiteral("nwm_paymentsplittertypeitems")), c.PartsLeft);
  }
  EXPECT_EQ(Count(QStringLiteral("nwm_paymentsplittertypeitems"), QStringLiteral("paymentsplittertypeid"), free), 0);

  // A new part takes the focused master.
  ASSERT_EQ(splitters.MasterID(), named);
  // Free is gone, so named is focused. The part is given no paymentsplittertypeid and must land
  // under named, taking it from 2 parts to 3.
  splitters.Detail().Append();
  splitters.Detail().SetValue(QStringLiteral("splitfactor"), 0.25);
  splitters.Detail().Post();
  EXPECT_EQ(Count(QStringLiteral("nwm_paymentsplittertypeitems"), QStringLiteral("paymentsplittertypeid"), named), 3);
  EXPECT_EQ(splitters.Detail().RecordCount(), 3);

  // Closing empties the main data module's cached splitter lists.
  FMainDm->qvrsPaymentSplitters->Open();
  FMainDm->qvrsPaymentSplitterItems->Open();
  // FormClose must close both main-module lists opened above as well as the form's own master.
  form.FormClose();
  EXPECT_FALSE(FMainDm->qvrsPaymentSplitters->Active());
  EXPECT_FALSE(FMainDm->qvrsPaymentSplitterItems->Active());
  EXPECT_FALSE(splitters.Master().Active());
}

TEST_F(SettingsFormsTest, StornoRulesListTheirItemsNewestValidityFirstAndAPartNeedsARule) {
  TfrmPluginNWMStornoSettings form;
  form.SetLanguage(QStringLiteral("de"));
  form.AfterShow(true);
  // No rule: no part may be added.
  QString refusal;
  // With no rule yet, Append itself throws. The message is in German because of SetLanguage("de"),
  // and nothing is written.
  try {
    form.Rules().Detail().Append();
  } catch (const EQVUserMessageException& e) {
    refusal = e.Message();
  }
  EXPECT_EQ(refusal, QStringLiteral("Bitte wählen Sie zuerst den Eintrag, zu dem der Teil gehört."));
  EXPECT_EQ(Count(QStringLiteral("nwm_stornoruleitems")), 0);

  // The rule and its items go straight into the database. The form is then read again through
  // AfterShow(false) before the items are inspected.
  const qint64 rule = Insert(QStringLiteral("nwm_stornorules"), {{QStringLiteral("descr"), QStringLiteral("Leben")}});
  struct TItem {
    int Years, Months, Days, Priority;
  };
  for (const TItem& item : {TItem{0, 0, 0, 1}, TItem{1, 0, 0, 1}, TItem{0, 6, 0, 2}, TItem{1, 0, 0, 0}, TItem{0, 6, 15, 0}})
    Insert(QStringLiteral("nwm_stornoruleitems"), {{QStringLiteral("stornoruleid"), rule},
                                                   {QStringLiteral("validfromyears"), item.Years},
                                                   {QStringLiteral("validfrommonths"), item.Months},
                                                   {QStringLiteral("validfromdays"), item.Days},
                                                   {QStringLiteral("sortpriority"), item.Priority}});
  // A booking rule named by a person's settings stays.
  const qint64 booking = Insert(QStringLiteral("nwm_stornobookingrules"), {{QStringLiteral("descr"), QStringLiteral("Konto")}});
  const qint64 person = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Berater")}});
  Insert(QStringLiteral("nwm_addressfields"), {{QStringLiteral("addressid"), person}, {QStringLiteral("stornobookingruleid"), booking}});
  form.AfterShow(false);
  TQVRecordSet& items = form.Rules().Detail();
  QStringList order;
  for (int row = 0; row < items.RecordCount(); ++row)
    order << QStringLiteral("%1/%2/%3 %4")
                 .arg(items.Value(row, QStringLiteral("validfromyears")).toInt())
                 .arg(items.Value(row, QStringLiteral("validfrommonths")).toInt())
                 .arg(items.Value(row, QStringLiteral("validfromdays")).toInt())
                 .arg(items.Value(row, QStringLiteral("sortpriority")).toInt());
  EXPECT_EQ(order, (QStringList{"1/0/0 0", "1/0/0 1", "0/6/15 0", "0/6/0 2", "0/0/0 1"}));

  // The booking rule is named in the person's settings, so deleting it is refused and the table
  // keeps its one row.
  EXPECT_THROW(form.BookingRules().Master().Delete(), EQVUserMessageException);
  EXPECT_EQ(Count(QStringLiteral("nwm_stornobookingrules")), 1);
  // The storno rule nobody names goes with its five items.
  form.Rules().Master().Delete();
  EXPECT_EQ(Count(QStringLiteral("nwm_stornorules")), 0);
  EXPECT_EQ(Count(QStringLiteral("nwm_stornoruleitems")), 0);
  EXPECT_EQ(form.Rules().Detail().RecordCount(), 0);

  // A rule just added takes the part added next.
  TQVRecordSet& rules = form.Rules().Master();
  // The new rule becomes the focused master. The item below sets only percent, and the count
  // checks it was stored under this rule's id.
  rules.Append();
  rules.SetValue(QStringLiteral("descr"), QStringLiteral("Kranken"));
  rules.Post();
  items.Append();
  items.SetValue(QStringLiteral("percent"), 40);
  items.Post();
  EXPECT_EQ(Count(QStringLiteral("nwm_stornoruleitems"), QStringLiteral("stornoruleid"), form.Rules().MasterID()), 1);

  FMainDm->qvrsStornoBookinRules->Open();
  form.FormClose();
  EXPECT_FALSE(FMainDm->qvrsStornoBookinRules->Active());
}

}  // namespace
