// The career plan editor as a plain class (client build, no screen): the check of changed rows, the save
// of every set in one transaction that stores all or nothing, new types with their rows, the script, what
// the level mode shows and closing after a failed save.
#include "CalvaneDataModule.h"

#include "plugins/src/generalcalc-ui/_CalvaneCarreerPlanEditor.h"

#include "host/framework/ScriptedMessageService.h"

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString GoodScript = QStringLiteral(
    "function GetCareerPercent(var APercentUV: Double; var APercentMode: Integer): Double;\nbegin\n  Result := 5;\nend;\n\nbegin\nend.");

class CalvaneCareerPlanTest : public TCalvaneDataModuleTest {
protected:
  // K1 (levels 1 and 2, a person agreement), K2 forwarding nowhere.
  TdmCalvaneMain& Start() {
    K1 = Insert(QStringLiteral("nwmgc_careertype"),
                {{"globalrecuid", "{K1}"}, {"title", "K1"}, {"levelmode", 2}, {"overrun_destpersontype", 3}});
    K2 = Insert(QStringLiteral("nwmgc_careertype"),
                {{"globalrecuid", "{K2}"}, {"title", "K2"}, {"levelmode", 16}, {"overrun_destpersontype", 3}, {"scriptdata", "K2 text"}});
    for (int level : {1, 2})
      Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", level}, {"percent", 10.0 * level}});
    Insert(QStringLiteral("nwmgc_productpersonlevels"), {{"carreertypeid", K1}, {"addressid", 7}, {"level", 2}});
    TdmCalvaneMain& dm = Create();
    FEditor = std::make_unique<TCalvaneCarreerPlanEditor>(dm);
    FEditor->Load();
    return dm;
  }
  void TearDown() override {
    FEditor.reset();
    TCalvaneDataModuleTest::TearDown();
  }
  static void Set(TQVRecordSet& ARows, int ARecNo, const QString& AField, const QVariant& AValue) {
    ARows.SetRecNo(ARecNo);
    ARows.Edit();
    ARows.SetValue(AField, AValue);
    ARows.Post();
  }
  // What the tables the editor writes hold.
  QStringList Stored() {
    return TableRows(db(), QStringLiteral("nwmgc_careertype"),
                     {"title", "levelmode", "structmode", "payvaluesource", "overrun_destpersontype", "fwdcareertype", "scriptdata"}) +
           TableRows(db(), QStringLiteral("nwmgc_careerplan"), {"carreertypeid", "level", "percent", "percentmode"}) +
           TableRows(db(), QStringLiteral("nwmgc_productpersonlevels"), {"carreertypeid", "percentmode"}) +
           TableRows(db(), QStringLiteral("nwmgc_careerfixedsettings"), {"careertypeid", "destpersontype"});
  }
  QString SaveError() {
    try {
      FEditor->SaveFormData();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }

  qint64 K1 = 0, K2 = 0;
  std::unique_ptr<TCalvaneCarreerPlanEditor> FEditor;
};

// Each fault is refused before anything is written, with a message naming the type, the rows' table, the
// row, the field and the engine's text; the changes stay pending, and the row is stored once it is fixed.
TEST_F(CalvaneCareerPlanTest, TheCheckRefusesWhatTheEngineCannotRun) {
  Start();
  TCalvaneCarreerPlanEditor& e = *FEditor;
  const QStringList before = Stored();
  struct TCase {
    TQVRecordSet* Rows;
    int Row;
    const char* Field;
    QVariant Value;
    QString Message;  // empty: accepted
  };
  const QString k1 = QStringLiteral("Career plan 'K1', Career plans, row 1, field ");
  const QString k1Levels = QStringLiteral("Career plan 'K1', Levels, row 2, field 'Percent mode': PercentMode not implemented yet!");
  const QList<TCase> cases{
      {&e.CareerTypes(), 0, "levelmode", 0, k1 + "'Level mode': Incorrect or missing \"level mode\" on the career plan"},
      {&e.CareerTypes(), 0, "levelmode", 17, k1 + "'Level mode': Incorrect or missing \"level mode\" on the career plan"},
      {&e.CareerTypes(), 0, "structmode", 2, k1 + "'Structure start': Unknown StructureMode!"},
      {&e.CareerTypes(), 0, "payvaluesource", 3, k1 + "'Amount source': not implemented PayValueSource!"},
      {&e.CareerTypes(), 0, "overrun_destpersontype", 0, k1 + "'Surplus for': Incorrect or missing target person (booking for)"},
      {&e.CareerTypes(), 0, "overrun_destpersontype", 8, k1 + "'Surplus for': Incorrect or missing target person (booking for)"},
      {&e.CareerTypes(), 1, "fwdcareertype", K2, {}},  // a type naming itself stays
      {&e.CareerPlan(), 1, "percentmode", 10, k1Levels},
      {&e.CareerPlan(), 1, "percentmode", -1, k1Levels},
      {&e.ProductPersonLevels(), 0, "percentmode", -1, {}},
      {&e.ProductPersonLevels(), 0, "percentmode", -2,
       QStringLiteral("Career plan 'K1', Agreements on the career plan, row 1, field 'Percent mode': PercentMode not implemented yet!")},
  };
  for (const TCase& c : cases) {
    Set(*c.Rows, c.Row, QLatin1String(c.Field), c.Value);
    EXPECT_EQ(e.Check(), c.Message) << c.Field << ' ' << c.Value.toString().toStdString();
    if (c.Message.isEmpty()) {
      e.CancelChanges();
      continue;
    }
    EXPECT_EQ(SaveError(), c.Message);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(e.HasPendingChanges());
    e.CancelChanges();
  }
  // A fixed setting without destination type; a forward back to the chain.
  e.FixedSettings().Append();
  e.FixedSettings().Post();
  EXPECT_EQ(SaveError(),
            QStringLiteral("Career plan 'K1', Fixed bookings, row 1, field 'Booking for': Incorrect or missing target person (booking for)"));
  e.CancelChanges();
  Set(e.CareerTypes(), 0, QStringLiteral("fwdcareertype"), K2);
  Set(e.CareerTypes(), 1, QStringLiteral("fwdcareertype"), K1);
  EXPECT_EQ(SaveError(), k1 + "'Forward to': Forwarding between career plans leads back to a career plan of the chain: K1 -> K2 -> K1");
  e.CancelChanges();
  // The formula mode's script: none, not compiling (line:column), without the function of two var arguments.
  e.CareerTypes().SetRecNo(0);
  Set(e.CareerTypes(), 0, QStringLiteral("levelmode"), 6);
  for (const auto& [text, message] :
       {std::pair<QString, QString>{QString(), "The level mode \"Formula\" needs a script."},
        {"begin\n  x := 1;\nend.", "2:3: Undeclared identifier: 'x'"},
        {"begin\nend.", "The script has no function GetCareerPercent with two var arguments."},
        {"function GetCareerPercent(APercentUV: Double; var APercentMode: Integer): Double;\nbegin\nend;\nbegin\nend.",
         "The script has no function GetCareerPercent with two var arguments."}}) {
    e.SetScriptText(text);
    EXPECT_EQ(SaveError(), k1 + "'Script': " + message);
    EXPECT_EQ(Stored(), before);
  }
  // Fixed: stored once, nothing waits.
  e.SetScriptText(GoodScript);
  EXPECT_EQ(SaveError(), QString());
  EXPECT_FALSE(e.HasPendingChanges());
  EXPECT_FALSE(e.ScriptChanged());
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_careertype"), {"levelmode", "scriptdata"}).value(0), QStringLiteral("6 ") + GoodScript);
}

TEST_F(CalvaneCareerPlanTest, TheCheckSpeaksGerman) {
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  Start();
  Set(FEditor->CareerPlan(), 0, QStringLiteral("percentmode"), 12);
  EXPECT_EQ(SaveError(), QStringLiteral("Karriereplan 'K1', Stufen, Zeile 1, Feld 'Prozentmodus': PercentMode not implemented yet!"));
  Set(FEditor->CareerPlan(), 0, QStringLiteral("percentmode"), 0);
  Set(FEditor->CareerTypes(), 0, QStringLiteral("levelmode"), 0);
  EXPECT_EQ(SaveError(), QStringLiteral("Karriereplan 'K1', Karrierepläne, Zeile 1, Feld 'Stufenmodus': Fehlerhafter oder fehlender "
                                        "\"Level-Modus\" auf dem Karrierenplan"));
}

// Selecting another type saves first: a refused or failed save keeps the type shown and every change
// pending; a row deleted meanwhile fails the whole save.
TEST_F(CalvaneCareerPlanTest, AFailedSaveKeepsTheTypeAndEveryChange) {
  Start();
  TCalvaneCarreerPlanEditor& e = *FEditor;
  const QStringList before = Stored();
  Set(e.CareerPlan(), 0, QStringLiteral("percent"), 12.5);
  Set(e.CareerPlan(), 1, QStringLiteral("percentmode"), 11);
  e.CareerTypes().SetRecNo(1);
  EXPECT_THROW(e.SelectCurrentCareerType(), EQVUserMessageException);
  EXPECT_EQ(e.SelectedCareerType(), K1);
  EXPECT_EQ(e.MasterRecNo(), 0);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(e.CareerPlan().Value(0, QStringLiteral("percent")).toDouble(), 12.5);

  // Fixed, but the type's row is gone meanwhile: nothing of the save stays.
  Set(e.CareerPlan(), 1, QStringLiteral("percentmode"), 1);
  e.CareerTypes().SetRecNo(0);
  Set(e.CareerTypes(), 0, QStringLiteral("descr"), QStringLiteral("renamed"));
  TClientSQL remove(db(), QStringLiteral("nwmgc_careertype"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("id"), K1);
  remove.Execute();
  const QStringList withoutK1 = Stored();
  e.CareerTypes().SetRecNo(1);
  EXPECT_THROW(e.SelectCurrentCareerType(), Exception);
  EXPECT_EQ(e.SelectedCareerType(), K1);
  EXPECT_EQ(Stored(), withoutK1) << "the plan levels are not stored either";
  EXPECT_TRUE(e.CareerPlan().HasPendingChanges());
  EXPECT_TRUE(e.CareerTypes().HasPendingChanges());
}

// A new type and its rows in one save; a save failing after the type was written keeps both pending, and
// the next save gives the rows the key the type then gets.
TEST_F(CalvaneCareerPlanTest, ANewTypeWithItsRowsInOneSave) {
  Start();
  TCalvaneCarreerPlanEditor& e = *FEditor;
  e.CareerTypes().Append();
  e.SelectCurrentCareerType();
  EXPECT_EQ(e.SelectedCareerType(), 0);
  EXPECT_TRUE(e.CareerTypes().AsString(QStringLiteral("globalrecuid")).startsWith(u'{')) << "a new type has its identifier";
  e.CareerTypes().SetValue(QStringLiteral("title"), QStringLiteral("K3"));
  e.CareerTypes().SetValue(QStringLiteral("levelmode"), 2);
  e.CareerTypes().SetValue(QStringLiteral("overrun_destpersontype"), 3);
  e.CareerTypes().Post();
  EXPECT_EQ(e.CareerPlan().RecordCount(), 0);
  e.CareerPlan().Append();
  EXPECT_EQ(e.CareerPlan().AsInteger(QStringLiteral("carreertypeid")), 0);
  e.CareerPlan().SetValue(QStringLiteral("level"), 1);
  e.CareerPlan().SetValue(QStringLiteral("percentuv"), QVariant());  // the table refuses it
  e.CareerPlan().Post();
  e.CareerSpecialAgreements().Append();
  EXPECT_EQ(e.CareerSpecialAgreements().AsInteger(QStringLiteral("contractid")), -1) << "agreements on the plan have no contract";
  e.CareerSpecialAgreements().SetValue(QStringLiteral("validlevel"), 1);
  e.CareerSpecialAgreements().Post();
  const QStringList before = Stored();
  EXPECT_THROW(e.SaveFormData(), Exception);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(e.SelectedCareerType(), 0);
  EXPECT_EQ(e.CareerPlan().AsInteger(QStringLiteral("carreertypeid")), 0);

  Set(e.CareerPlan(), 0, QStringLiteral("percentuv"), 7.5);
  e.SaveFormData();
  const qint64 k3 = e.SelectedCareerType();
  EXPECT_GT(k3, K2);
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_careertype"), {"id", "title"}).last(), QStringLiteral("%1 K3").arg(k3));
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_careerplan"), {"carreertypeid", "level", "percentuv"}).last(),
            QStringLiteral("%1 1 7.5").arg(k3));
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_carrerspecialagreements"), {"carreertypeid", "contractid", "validlevel"}),
            QStringList{QStringLiteral("%1 -1 1").arg(k3)});
  EXPECT_FALSE(e.HasPendingChanges());
  // Rows added now belong to the stored type.
  e.CareerPlan().Append();
  EXPECT_EQ(e.CareerPlan().AsInteger(QStringLiteral("carreertypeid")), k3);
  e.CareerPlan().Cancel();
}

// The script follows the type: an edit is stored before another type shows its own.
TEST_F(CalvaneCareerPlanTest, AnEditedScriptIsStoredBeforeAnotherTypeShows) {
  Start();
  TCalvaneCarreerPlanEditor& e = *FEditor;
  EXPECT_EQ(e.ScriptText(), QString());
  e.SetScriptText(QStringLiteral("edited"));
  EXPECT_TRUE(e.ScriptChanged());
  e.CareerTypes().SetRecNo(1);
  e.SelectCurrentCareerType();
  EXPECT_EQ(e.ScriptText(), QStringLiteral("K2 text"));
  EXPECT_FALSE(e.ScriptChanged());
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_careertype"), {"scriptdata"}), (QStringList{"edited", "K2 text"}));
  EXPECT_EQ(e.CareerPlan().RecordCount(), 0) << "K2 has no levels";
}

// What each level mode shows; 16 reads plan levels and person agreements, so both pages show for it.
TEST_F(CalvaneCareerPlanTest, TheLevelModeDecidesWhatShows) {
  using V = TCalvaneCarreerPlanEditor::TVisibility;
  // inv, invuv, tabs, plan, script, levels, investment, special, overrun, vol, formula vol, script vol
  const auto v = [](std::initializer_list<bool> AFlags) {
    const std::vector<bool> f(AFlags);
    return V{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
  };
  EXPECT_EQ(TCalvaneCarreerPlanEditor::Visibility(5), v({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TCalvaneCarreerPlanEditor::Visibility(6), v({0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(TCalvaneCarreerPlanEditor::Visibility(7), v({1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(TCalvaneCarreerPlanEditor::Visibility(16), v({0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0}));
  Start();
  TCalvaneCarreerPlanEditor& e = *FEditor;
  int told = 0;
  e.OnVisibilityChanged = [&told] { ++told; };
  e.CareerTypes().Edit();
  e.CareerTypes().SetValue(QStringLiteral("levelmode"), 6);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(e.CurrentVisibility().CareerScript);
  e.CareerTypes().SetValue(QStringLiteral("levelmode"), 7);
  EXPECT_EQ(e.CurrentVisibility(), TCalvaneCarreerPlanEditor::Visibility(7)) << "the edited row decides";
  e.CareerTypes().Post();
  EXPECT_EQ(e.LevelModeItems().first(), QStringLiteral("1=Level in Salesstructure"));
  EXPECT_EQ(e.LevelModeItems().at(11), QStringLiteral("5=Do not use"));
  EXPECT_EQ(e.InvModeItems(), (QStringList{"1=Investment with gain", "2=Gain only", "3=Investment without gain"}));
}

// The script tree: the function to declare, then what the engine offers ("Calculation" among the variables,
// its class with its members).
TEST_F(CalvaneCareerPlanTest, TheScriptTreeListsWhatTheEngineOffers) {
  Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Bonus"}});
  Start();
  const QList<TCalvaneCarreerPlanEditor::TScriptTreeNode> tree = FEditor->ScriptTree();
  QStringList groups;
  for (const auto& group : tree) groups << group.Text;
  EXPECT_EQ(groups, (QStringList{"Function to declare", "Variables and objects", "Classes", "Functions", "Constants"}));
  const auto texts = [](const TCalvaneCarreerPlanEditor::TScriptTreeNode& ANode) {
    QStringList children;
    for (const auto& child : ANode.Children) children << child.Text;
    return children;
  };
  EXPECT_TRUE(texts(tree[1]).contains(QStringLiteral("Calculation: TScriptCalculationData"))) << texts(tree[1]).join(u'\n').toStdString();
  EXPECT_TRUE(texts(tree[4]).contains(QStringLiteral("PT_Bonus: Int64")));
  bool members = false;
  for (const auto& cls : tree[2].Children)
    if (cls.Text.startsWith(QStringLiteral("TScriptCalculationData"))) members = !cls.Children.isEmpty();
  EXPECT_TRUE(members);
}

// Closing saves; after a failed save Yes drops the changes and closes, No and Cancel keep the form and
// every change.
// A type that a pay record type or another type's forward still names is not deleted, and the refusal
// names each; a type nobody names goes with every row keyed by it, those the form does not show too.
TEST_F(CalvaneCareerPlanTest, ATypeInUseIsNotDeletedAndADeletedTypeTakesItsRows) {
  Start();
  const qint64 type = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Provision"}, {"calc_modulecareer", "{K1}"}});
  Insert(QStringLiteral("nwmgc_carrerspecialfixedagreements"), {{"carreertypeid", K1}});
  Insert(QStringLiteral("nwmgc_carrerspecialagreements"), {{"carreertypeid", K1}, {"contractid", 5}});
  TCalvaneCarreerPlanEditor& e = *FEditor;
  Set(e.CareerTypes(), 1, QStringLiteral("fwdcareertype"), K1);
  ASSERT_EQ(SaveError(), QString());
  const QStringList before = Stored();
  const auto deleteK1 = [&] {
    e.CareerTypes().SetRecNo(0);
    try {
      e.CareerTypes().Delete();
    } catch (const EQVUserMessageException& AError) {
      return AError.Message();
    }
    return QString();
  };
  EXPECT_EQ(deleteK1(), QStringLiteral("The career plan \"K1\" is still in use and cannot be deleted: pay record type "
                                       "\"Provision\", the forward of career plan \"K2\""));
  TClientSQL release(db(), QStringLiteral("nwm_payrecordtype"), csaUpdate);
  release.AddField(QStringLiteral("calc_modulecareer"), QString());
  release.Filters().AddFilter(QStringLiteral("id"), type);
  release.Execute();
  EXPECT_EQ(deleteK1(), QStringLiteral("The career plan \"K1\" is still in use and cannot be deleted: the forward of career plan \"K2\""));
  EXPECT_EQ(Stored(), before);

  Set(e.CareerTypes(), 1, QStringLiteral("fwdcareertype"), 0);
  EXPECT_EQ(deleteK1(), QString());
  ASSERT_EQ(SaveError(), QString());
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_careertype"), {"title"}), QStringList{"K2"});
  for (const char* table : {"nwmgc_careerplan", "nwmgc_productpersonlevels", "nwmgc_carrerspecialfixedagreements",
                            "nwmgc_carrerspecialagreements"})
    EXPECT_TRUE(TableRows(db(), QLatin1String(table), {"carreertypeid"}).isEmpty()) << table;
}

TEST_F(CalvaneCareerPlanTest, ClosingAfterAFailedSaveAsks) {
  Start();
  TCalvaneCarreerPlanEditor& e = *FEditor;
  TScriptedMessageService messages;
  const QStringList before = Stored();
  Set(e.CareerPlan(), 0, QStringLiteral("percentmode"), 10);
  e.SetScriptText(QStringLiteral("kept"));
  for (int answer : {int(mrNo), int(mrCancel)}) {
    messages.Expect(QStringLiteral("Drop the changes and close?"), answer);
    EXPECT_FALSE(e.CanClose(&messages));
    EXPECT_TRUE(e.HasPendingChanges());
    EXPECT_EQ(e.ScriptText(), QStringLiteral("kept"));
  }
  messages.Expect(QStringLiteral("Levels, row 1"), mrYes);
  EXPECT_TRUE(e.CanClose(&messages));
  EXPECT_FALSE(e.HasPendingChanges());
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(messages.Unanswered().isEmpty());
  // Nothing wrong: closing saves and asks nothing.
  Set(e.CareerPlan(), 0, QStringLiteral("percent"), 11.0);
  EXPECT_TRUE(e.CanClose(&messages));
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_careerplan"), {"percent"}).value(0), QStringLiteral("11"));
}

}  // namespace
