// The module's configuration editors as plain classes (client build, no screen): record sets, defaults,
// the forward columns, the script check and the refusals.
#include "CalvaneDataModule.h"

#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/SettingsStore.h"

#include <QRegularExpression>
#include <QSet>

// gtest picks this overload when a check on QString values fails, so both sides print as quoted
// text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Adds nothing of its own; Insert, Create, db and TableRows come from the data-module test base.
class CalvaneEditorsTest : public TCalvaneDataModuleTest {};

// Returns one field's value from every row as a string, in record-set order, so a whole column can
// be compared in one check.
QStringList Column(TQVRecordSet& ARows, const char* AField) {
  QStringList values;
  for (int i = 0; i < ARows.RecordCount(); ++i)
    values.append(ARows.Value(i, QLatin1String(AField)).toString());
  return values;
}

// Gross calculations and their steps, scripts, new rows' defaults and the forward columns' values.
TEST_F(CalvaneEditorsTest, TheGrossCalculationEditorsRecordSets) {
  // One table holds both kinds of row, told apart by scripttypeid: type 2 rows list as gross
  // calculations (FixedScripts) and type 1 rows as plain scripts.
  const qint64 gross = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{G1}"}, {"title", "Steps"}, {"scripttypeid", 2}});
  const qint64 other = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{G2}"}, {"title", "Other steps"}, {"scripttypeid", 2}});
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Script"}, {"scripttypeid", 1}});
  Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C1}"}, {"title", "Career"}});
  // Steps are inserted out of priority order: the "Steps" calculation gets 2 and then 1, and the
  // other gets one step.
  for (const auto& [script, priority] : {std::pair{gross, 2}, std::pair{other, 1}, std::pair{gross, 1}})
    Insert(QStringLiteral("nwm_scriptfixed"), {{"scriptid", script}, {"sortpriority", priority}});
  TdmCalvaneMain& dm = Create();
  TCalvaneProdEditor editor(dm);
  editor.Load();
  EXPECT_EQ(Column(editor.FixedScripts(), "title"), (QStringList{"Steps", "Other steps"}));
  EXPECT_EQ(Column(editor.Scripts(), "title"), QStringList{"Script"});
  // The items shown belong to the current calculation, "Steps", sorted by sortpriority: 1 before
  // 2, although they were inserted the other way round.
  EXPECT_EQ(Column(editor.FixedScriptItems(), "sortpriority"), (QStringList{"1", "2"}));
  // Choosing the other calculation filters the items down to its single step.
  editor.SelectFixedScript(other);
  EXPECT_EQ(Column(editor.FixedScriptItems(), "scriptid"), QStringList{QString::number(other)});
  // Rows a grid appends take the chosen calculation and their type, as the editor's own appends do.
  editor.FixedScriptItems().Append();
  // A row appended straight on the record set, as a grid does, takes scriptid from the chosen
  // calculation, just like AppendFixedScriptItem.
  EXPECT_EQ(editor.FixedScriptItems().AsInteger(QStringLiteral("scriptid")), other);
  editor.FixedScriptItems().Cancel();
  editor.AppendFixedScriptItem();
  EXPECT_EQ(editor.FixedScriptItems().AsInteger(QStringLiteral("scriptid")), other);
  editor.FixedScripts().Append();
  // New rows take the scripttypeid of their list: 2 for gross calculations, 1 for scripts.
  EXPECT_EQ(editor.FixedScripts().AsInteger(QStringLiteral("scripttypeid")), 2);
  editor.Scripts().Append();
  EXPECT_EQ(editor.Scripts().AsInteger(QStringLiteral("scripttypeid")), 1);
  // Entries are "key=title" pairs. They start with the automatic entry, which has an empty key,
  // then career types, scripts and gross calculations in the order asserted.
  EXPECT_EQ(editor.ForwardModules(), (QStringList{"=(Automatic)", "{C1}=Career", "{S1}=Script", "{G2}=Other steps", "{G1}=Steps"}));
}

// The script page: a text edited and left is written back; the check answers the ok text or the error and
// where the caret goes; closing rebuilds the items.
TEST_F(CalvaneEditorsTest, TheScriptPage) {
  const qint64 first = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "One"}, {"scripttypeid", 1},
                                                                {"scriptdata", "begin end."}});
  const qint64 second = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S2}"}, {"title", "Two"}, {"scripttypeid", 1}});
  TdmCalvaneMain& dm = Create();
  auto editor = std::make_unique<TCalvaneProdEditor>(dm);
  editor->Load();
  // With no script chosen, the text is disabled.
  EXPECT_FALSE(editor->ScriptEnabled());
  editor->SelectScript(first);
  EXPECT_TRUE(editor->ScriptEnabled());
  EXPECT_EQ(editor->ScriptText(), QStringLiteral("begin end."));
  EXPECT_EQ(editor->CheckScript().Message, QStringLiteral("The script is ok and contains no syntax errors."));
  // Setting the text marks the editor changed, before anything is written.
  editor->SetScriptText(QStringLiteral("var\n  a: Integer;\nbegin\n  a := b;\nend."));
  EXPECT_TRUE(editor->Changed());
  const TCalvaneProdEditor::TCheckResult check = editor->CheckScript();
  EXPECT_FALSE(check.Ok);
  EXPECT_EQ(check.Message, QStringLiteral("Undeclared identifier: 'b'"));
  EXPECT_EQ(check.Line, 4);
  EXPECT_EQ(check.Column, 8);
  // Leaving for another script writes the edited text to the first row. The second script has no
  // scriptdata, so its text is empty.
  editor->SelectScript(second);
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_scripts"), {"scriptdata"}).value(0),
            QStringLiteral("var\n  a: Integer;\nbegin\n  a := b;\nend."));
  EXPECT_TRUE(editor->ScriptText().isEmpty());
  // A row inserted outside the editor does not appear in the data module's item list (2) until the
  // editor is destroyed and rebuilds it (3).
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S3}"}, {"title", "Three"}, {"scripttypeid", 1}});
  EXPECT_EQ(dm.NWMCalcClientScript.Count(), 2);
  editor.reset();
  EXPECT_EQ(dm.NWMCalcClientScript.Count(), 3) << "closing the editor rebuilds the items";
}

// Fixed bookings: booked rows are hidden on request and neither edited nor deleted; a row dated into a
// calculated period is refused with the latest pass's date and its value date marked.
TEST_F(CalvaneEditorsTest, TheFixedBookingsEditor) {
  Insert(QStringLiteral("nwmgc_fixedcalcrecords"), {{"descr", "booked"}, {"valdate", 45000}, {"calcpassid", 5}});
  Insert(QStringLiteral("nwmgc_fixedcalcrecords"), {{"descr", "open"}, {"valdate", 45020}});
  Insert(QStringLiteral("nwm_calcpasses"), {{"calcmodule", "{E55747E4-0ABC-4FA0-B958-732621B5E983}"}, {"calcpassstateid", 1},
                                            {"calctodate", 45016.5}});
  TdmCalvaneMain& dm = Create();
  TCalvaneFixedCalcRecEditor editor(dm);
  editor.Load();
  // The open row, which has the later value date, is listed before the booked one.
  EXPECT_EQ(Column(editor.Records(), "descr"), (QStringList{"open", "booked"}));
  editor.Records().First();
  EXPECT_TRUE(editor.CanEditOrDelete());
  editor.Records().Next();
  EXPECT_FALSE(editor.CanEditOrDelete());
  // Hiding calculated rows reloads the list without the booked row.
  editor.SetHideCalculated(true);
  EXPECT_EQ(Column(editor.Records(), "descr"), QStringList{"open"});

  QString field, message;
  editor.Records().First();
  editor.Records().Edit();
  // A value date equal to the calctodate is refused as well. This Post overload returns false and
  // fills the field name and message instead of throwing.
  editor.Records().SetValue(QStringLiteral("valdate"), 45016.5);
  EXPECT_FALSE(editor.Post(field, message));
  EXPECT_EQ(field, QStringLiteral("valdate"));
  EXPECT_TRUE(message.startsWith(QStringLiteral("It has already been calculated up to "))) << message.toStdString();
  EXPECT_TRUE(message.endsWith(QStringLiteral("\nNo booking can be inserted in a period that has already been finalized!")));
  // Posting the record set directly runs the same check and throws. The record stays in edit, so
  // the date can be corrected.
  EXPECT_THROW(editor.Records().Post(), ERecordCheckError) << "every post is checked";
  EXPECT_EQ(editor.Records().State(), rsEdit);
  editor.Records().SetValue(QStringLiteral("valdate"), 45017.0);
  EXPECT_TRUE(editor.Post(field, message));
  // Row 1 in table order is the open booking, now stored with the later date.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_fixedcalcrecords"), {"valdate"}).value(1), QStringLiteral("45017"));
}

TEST_F(CalvaneEditorsTest, PayoutTemplatesInPriorityOrder) {
  // Inserted with priorities 3, 1, 2 and expected back in ascending priority.
  for (int priority : {3, 1, 2})
    Insert(QStringLiteral("nwmgc_payoutsettings"), {{"priority", priority}, {"descr", QStringLiteral("p%1").arg(priority)}});
  TdmCalvaneMain& dm = Create();
  TCalvanePayOutSettingsEditor editor(dm);
  editor.Load();
  EXPECT_EQ(Column(editor.Settings(), "descr"), (QStringList{"p1", "p2", "p3"}));
}

TEST_F(CalvaneEditorsTest, DealedVolumeRules) {
  Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"producttypedbid", 0}, {"dvolfactor", 2}});
  TdmCalvaneMain& dm = Create();
  TNWMDealedVolumeSettingsEditor editor(dm);
  editor.Load();
  EXPECT_EQ(Column(editor.Settings(), "dvolfactor"), QStringList{"2"});
  editor.Settings().Append();
  // The new row's factor of 1 comes from the table's default, as the message says.
  EXPECT_EQ(editor.Settings().AsFloat(QStringLiteral("dvolfactor")), 1.0) << "the table's default";
  editor.Settings().SetValue(QStringLiteral("periodintervalmode"), 3);
  editor.Settings().Post();
  // The new row is stored with mode 3, while the existing row keeps factor 2 and mode 0.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_dealedvolsettings"), {"dvolfactor", "periodintervalmode"}), (QStringList{"2 0", "1 3"}));
}

// The commission settings: the types, the value-date switch on until stored off; the save stores a type
// being edited and then the switch, which a later show reads back.
TEST_F(CalvaneEditorsTest, TheCommissionSettings) {
  Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Abschluss"}});
  TdmCalvaneMain& dm = Create();
  TCalvaneContractBookingsSettingsEditor editor(dm);
  // Loads the types and reads the switch from FinanceCommissions/AutoMoveVD in the global
  // settings. The switch is on when nothing is stored.
  editor.AfterShow(true);
  EXPECT_EQ(Column(editor.CommissionTypes(), "descr"), QStringList{"Abschluss"});
  EXPECT_TRUE(editor.AutoMoveValuta()) << "on while nothing is stored";
  editor.CommissionTypes().Edit();
  editor.CommissionTypes().SetValue(QStringLiteral("descr"), QStringLiteral("Bestand"));
  editor.SetAutoMoveValuta(false);
  // Save posts the type still being edited and then writes the switch as false.
  editor.Save();
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_commissiontypes"), {"descr"}), QStringList{"Bestand"});
  EXPECT_FALSE(dm.GetGlobalSettings()->ReadBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true));
  // Writing true behind the editor's back and showing again proves that AfterShow(false) also
  // re-reads the switch.
  dm.GetGlobalSettings()->WriteBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true);
  editor.AfterShow(false);
  EXPECT_TRUE(editor.AutoMoveValuta()) << "read at every show";
}

}  // namespace

namespace {

// Back-booking definitions with their steps as a detail; a new step takes the definition's id; closing
// the editor rebuilds the definitions' items.
TEST_F(CalvaneEditorsTest, TheBackBookingEditor) {
  const qint64 first = Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P1}"}, {"title", "One"}});
  const qint64 second = Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P2}"}, {"title", "Two"}});
  // Steps are inserted out of order: two for the first definition, with priorities 2 and 1, and
  // one for the second.
  for (const auto& [definition, priority] : {std::pair{first, 2}, std::pair{second, 1}, std::pair{first, 1}})
    Insert(QStringLiteral("nwmgc_proportionallybookingsteps"), {{"proportionallybookingsid", definition}, {"sortpriority", priority}});
  TdmCalvaneMain& dm = Create();
  auto editor = std::make_unique<TNWMProportionallyBookingsEditor>(dm);
  editor->Load();
  EXPECT_EQ(Column(editor->Bookings(), "title"), (QStringList{"One", "Two"}));
  // Steps of the first definition appear sorted by sortpriority.
  EXPECT_EQ(Column(editor->Steps(), "sortpriority"), (QStringList{"1", "2"}));
  editor->SelectBooking(second);
  EXPECT_EQ(Column(editor->Steps(), "proportionallybookingsid"), QStringList{QString::number(second)});
  // A grid-style append fills proportionallybookingsid from the chosen definition.
  editor->Steps().Append();  // as a grid appends
  EXPECT_EQ(editor->Steps().AsInteger(QStringLiteral("proportionallybookingsid")), second);
  editor->Steps().Cancel();
  // No definition chosen: a step is refused naming its group and stays being edited.
  editor->SelectBooking(-1);
  editor->AppendStep();
  editor->Steps().SetValue(QStringLiteral("sortpriority"), 5);
  try {
    editor->Steps().Post();
    ADD_FAILURE() << "a step stored without its definition";
  } catch (const ERecordCheckError& AError) {
    EXPECT_EQ(AError.FieldIndex(), editor->Steps().IndexOfField(QStringLiteral("proportionallybookingsid")));
    EXPECT_TRUE(AError.Message().startsWith(QStringLiteral("'Distribution group' must be filled in")) ||
                AError.Message().startsWith(QStringLiteral("'Verteilungsgruppe' muss ausgefüllt werden")))
        << AError.Message().toStdString();
  }
  EXPECT_EQ(editor->Steps().State(), rsInsert);
  editor->Steps().Cancel();
  // The definitions' item list keeps 2 until the editor is destroyed and rebuilds it with the
  // third row.
  EXPECT_EQ(dm.NWMCalcClientProportionallyBookings.Count(), 2);
  Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", "{P3}"}, {"title", "Three"}});
  editor.reset();
  EXPECT_EQ(dm.NWMCalcClientProportionallyBookings.Count(), 3);
}

// "Neu" gives gross calculations, scripts and back-booking definitions a generated identifier, as the
// career editor does; one emptied by hand is refused at its field, and a definition stored without one
// (an older version's) is registered as no item.
TEST_F(CalvaneEditorsTest, NewDefinitionsGetAnIdentifierAndNoneIsRegisteredWithout) {
  // Definitions stored with an empty, missing or blank identifier are registered as no item, so
  // both item lists start at 0.
  Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", ""}, {"title", "Nameless steps"}, {"scripttypeid", 2}});
  Insert(QStringLiteral("nwmgc_scripts"), {{"title", "Nameless script"}, {"scripttypeid", 1}});
  Insert(QStringLiteral("nwmgc_proportionallybookings"), {{"globalrecuid", " "}, {"title", "Nameless back-booking"}});
  TdmCalvaneMain& dm = Create();
  EXPECT_EQ(dm.NWMCalcClientScript.Count(), 0);
  EXPECT_EQ(dm.NWMCalcClientProportionallyBookings.Count(), 0);
  TCalvaneProdEditor prod(dm);
  prod.Load();
  TNWMProportionallyBookingsEditor backBookings(dm);
  backBookings.Load();
  // A generated identifier must be a braced GUID in upper-case hex.
  const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
  QStringList given;
  // For each of the three lists, Append generates an identifier and the row is posted with a
  // title. Blanking the identifier to spaces is then refused at its field.
  for (TQVRecordSet* definitions : {&prod.FixedScripts(), &prod.Scripts(), &backBookings.Bookings()}) {
    definitions->Append();
    const QString identifier = definitions->AsString(QStringLiteral("globalrecuid"));
    EXPECT_TRUE(guid.match(identifier).hasMatch()) << definitions->SchemaName().toStdString() << ": " << identifier.toStdString();
    given.append(identifier);
    definitions->SetValue(QStringLiteral("title"), QStringLiteral("New"));
    definitions->Post();
    definitions->Edit();
    definitions->SetValue(QStringLiteral("globalrecuid"), QStringLiteral("  "));
    try {
      definitions->Post();
      ADD_FAILURE() << definitions->SchemaName().toStdString() << ": stored without identifier";
    } catch (const ERecordCheckError& AError) {
      EXPECT_EQ(AError.FieldIndex(), definitions->IndexOfField(QStringLiteral("globalrecuid")));
      EXPECT_TRUE(AError.Message().contains(QStringLiteral("identifier must not be empty"))) << AError.Message().toStdString();
    }
    // Cancel drops the refused edit, so the stored row keeps its generated identifier.
    definitions->Cancel();
  }
  // The three generated identifiers are all different.
  EXPECT_EQ(QSet<QString>(given.cbegin(), given.cend()).size(), 3);
  // Exactly one gross calculation carries the first identifier: the row that was posted with it.
  EXPECT_EQ(Column(prod.FixedScripts(), "globalrecuid").filter(given[0]).size(), 1);
}

}  // namespace
