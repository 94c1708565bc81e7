// A back office adds a partner, a customer and a contract in the desktop client (offscreen), in German and
// in English, as the month-end clerk holding the rights the admin guide's roles grant and "Edit
// addresses", no administrator: Nina is placed under Mia in "Sales accounts", a customer is added in
// "Addresses", and a contract of hers sold by Nina is made on her address card. A statement line for the
// contract is imported and April is run: Nina's statement shows her level's share, Mia's the difference
// to hers. Without "Edit addresses" the list and the card are read-only and say why. Pictures of the list,
// the dialog, the card and the new partner's form go under screenshots/ ("BackOffice<step>_<language>").
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/AccessScope.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/modules/AddressBook.h"
#include "host/ui/AddressCard.h"
#include "host/ui/AddressForms.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/framework/HostMainInterface.h"

#include "ExampleClient.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The rights of the admin guide's month-end clerk and of its chapter on adding partners, customers and
// contracts, by caption; "Edit addresses" (or, read-only, "Read addresses") apart.
const QStringList ClerkRights = {
    "Import data", "Show commissions on policies", "Write access to sales person accounts", "Sales/Calculation", "Export data",
    "Sales/Sales accounts", "Access to accounts", "Access to sales person payouts", "Write access to sales persons payouts",
    "Edit structure", "Sales/Contracts Overview"};

// Each instance runs with a tuple of the language ("de" or "en") and whether the clerk gets "Edit
// addresses". SetUp reads both before the client starts, because the rights are granted while the
// organisation is imported.
class BackOfficeUiTest : public ::testing::TestWithParam<std::tuple<const char*, bool>>, protected TExampleClient {
protected:
  // Runs once for the suite, before any test's SetUp.
  static void SetUpTestSuite() { EnsureWidgetApplication("test_BackOfficeUi"); }

  void SetUp() override {
    const QString language = QString::fromLatin1(std::get<0>(GetParam()));
    // Must be set before StartExampleClient, since the lambda below reads it inside that call.
    FMayEdit = std::get<1>(GetParam());
    StartExampleClient(language,
                       language == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml")
                                         : QStringLiteral("examples/organisation/organisation.qvxml"),
                       QSize(1200, 760), QStringLiteral("clerk"),
                       [this] {
                         // The lambda runs inside StartExampleClient's first session, under a
                         // system access scope, after the organisation's import and before that
                         // session is reset. The login "clerk" made here must match the login the
                         // second session runs as.
                         TDatabase& db = HostDatabaseRef();
                         const qint64 clerk = TUserAccess::AddUser(db, QStringLiteral("clerk"), false);
                         QStringList rights = ClerkRights;
                         // Exactly one of the two address rights is added, so the read-only
                         // instances differ from the others only by lacking "Edit addresses".
                         rights << (FMayEdit ? QStringLiteral("Edit addresses") : QStringLiteral("Read addresses"));
                         for (const QString& caption : rights) {
                           // Each caption is parsed into its module and right id and granted one
                           // by one; a caption that no module declared is not checked here.
                           const TRightDeclaration right = TUserRights::Parse(caption);
                           TUserAccess::Grant(db, clerk, right.Module, right.ID);
                         }
                       });
    // The record editor as nwmclient installs it.
    if (FSession) FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());
  }
  // gtest calls TearDown even after a fatal failure in SetUp. StopExampleClient resets the window,
  // session and database in that order and clears the fixed clock and language override.
  void TearDown() override { StopExampleClient(); }

  // fromUtf8 is needed because the German texts hold umlauts, as in "Verträge".
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(FLanguage == u"de" ? ADe : AEn); }
  // Builds names such as "BackOfficeCard_de" when editing is allowed, and
  // "BackOfficeList_en_readonly" without the right.
  void Picture(QWidget* AWidget, const char* AStep) {
    SaveScreenshot(AWidget, QStringLiteral("BackOffice%1_%2%3").arg(QLatin1String(AStep), FLanguage, FMayEdit ? QString() : QStringLiteral("_readonly")));
  }
  // Returns the window's first tab widget; an opened address card becomes its current page.
  QTabWidget* Tabs() { return FWindow->findChild<QTabWidget*>(); }
  // Matches on name and first name together; returns the first row's id if several match, -1 if
  // none.
  qint64 AddressID(const QString& AName, const QString& AFirstName) {
    TClientSQL sql(FSession->Database(), QStringLiteral("adresses"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Filters().AddFilter(QStringLiteral("name"), AName);
    sql.Filters().AddFilter(QStringLiteral("firstname"), AFirstName);
    sql.Execute();
    return sql.Rows().isEmpty() ? -1 : sql.Rows().first().first().toLongLong();
  }
  // setText emits only textChanged, so textEdited is emitted by hand to reach whatever reacts to
  // typing. A failed ASSERT here returns only from Type, not from the test.
  static void Type(TQVDetailViewer* AFields, const char* AField, const QString& AText) {
    TQVFieldEdit* edit = AFields->FieldEdit(QLatin1String(AField));
    ASSERT_NE(edit, nullptr) << AField;
    auto* line = qobject_cast<QLineEdit*>(edit->Editor());
    ASSERT_NE(line, nullptr) << AField;
    line->setText(AText);
    Q_EMIT line->textEdited(AText);
  }
  // The look-up of a record editor's field set to the row AID, as the user picks it.
  static void Pick(TQVRecordEditorWindow* AEditor, const char* AField, qint64 AID) {
    // Finds the field's combo box and selects the entry whose item data is AID. A row the look-up
    // doesn't offer fails the assertion instead of leaving the old choice.
    TQVFieldEdit* edit = AEditor->FieldEdit(QLatin1String(AField));
    ASSERT_NE(edit, nullptr) << AField;
    auto* combo = qobject_cast<QComboBox*>(edit->Editor());
    ASSERT_NE(combo, nullptr) << AField;
    const int index = combo->findData(AID);
    ASSERT_GE(index, 0) << AField << " offers no row " << AID;
    combo->setCurrentIndex(index);
  }
  // Hidden editors, such as a closed one not yet deleted, are skipped; returns nullptr when no
  // record editor is visible.
  static TQVRecordEditorWindow* ShownEditor() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible()) return editor;
    return nullptr;
  }
  // A tree row whose text contains AText (depth first), invalid when none.
  static QModelIndex TreeRow(QAbstractItemModel* AModel, const QString& AText, const QModelIndex& AParent = {}) {
    for (int row = 0; row < AModel->rowCount(AParent); ++row) {
      const QModelIndex index = AModel->index(row, 0, AParent);
      if (index.data().toString().contains(AText)) return index;
      if (const QModelIndex below = TreeRow(AModel, AText, index); below.isValid()) return below;
    }
    return {};
  }

  // Overwritten from the test's parameter in SetUp.
  bool FMayEdit = true;
};

TEST_P(BackOfficeUiTest, APartnerACustomerAndAContractFromTheClient) {
  // SetUp returns early on a fatal failure and leaves no window, so nothing below may run then.
  ASSERT_NE(FWindow, nullptr);
  // Guards that the checks below test the granted rights, not an administrator's unlimited access.
  ASSERT_FALSE(TUserAccess::Current()->IsAdministrator());
  const qint64 mia = AddressID(QStringLiteral("Middle"), QStringLiteral("Mia"));
  ASSERT_GT(mia, 0);

  // "Addresses": the list, searched by city; "New" as the right allows.
  auto* list = qobject_cast<TQVAddressListWindow*>(ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses")));
  ASSERT_NE(list, nullptr);
  // The New button and the read-only label both follow the address right: enabled with it, label
  // shown without it.
  EXPECT_EQ(list->NewButton()->isEnabled(), FMayEdit);
  EXPECT_EQ(list->ReadOnlyLabel()->isVisibleTo(list), !FMayEdit);
  const QAbstractItemModel* rows = list->Grid()->model();
  // The column is looked up by field name in the list's rows, so the header check doesn't depend
  // on the column order.
  const int cityColumn = list->List().Rows().IndexOfField(QStringLiteral("city"));
  EXPECT_EQ(rows->headerData(cityColumn, Qt::Horizontal).toString(), T("Ort", "City"));
  // Setting the text filters the list at once; only Mia's row must match "Graz".
  list->SearchEdit()->setText(QStringLiteral("Graz"));
  ASSERT_EQ(rows->rowCount(), 1);
  EXPECT_EQ(list->List().RowID(0), mia);
  // Clears the search to restore the full list for the picture and for RowOf below.
  list->SearchEdit()->clear();
  Picture(FWindow.get(), "List");
  // The read-only instances end in this branch at its return; the rest of the test needs the edit
  // right.
  if (!FMayEdit) {
    EXPECT_TRUE(list->ReadOnlyLabel()->text().contains(T("Adressen bearbeiten", "Edit addresses"))) << list->ReadOnlyLabel()->text().toStdString();
    list->Grid()->setCurrentIndex(rows->index(list->List().RowOf(mia), 0));
    // Emits the grid's signal instead of sending mouse events, so the current index set just above
    // is what opens.
    Q_EMIT list->Grid()->doubleClicked(list->Grid()->currentIndex());
    QApplication::processEvents();
    auto* card = qobject_cast<TQVAddressCard*>(Tabs()->currentWidget());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->Fields()->ReadOnly());
    EXPECT_TRUE(card->ReadOnlyLabel()->isVisibleTo(card));
    EXPECT_TRUE(card->ReadOnlyReason().contains(T("Adressen bearbeiten", "Edit addresses"))) << card->ReadOnlyReason().toStdString();
    Picture(FWindow.get(), "Card");
    // A new partner's "New address..." is off, its hint naming the right; an existing address may be chosen.
    QWidget* accounts = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Beraterkonten", "Sales accounts"));
    ASSERT_NE(accounts, nullptr);
    QString hint;
    bool offered = true;
    // The click below opens a modal dialog whose event loop blocks. This zero timer fires inside
    // that loop, reads the dialog and rejects it, so the click returns.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(dialog->objectName(), QStringLiteral("dlgNewPartner"));
      auto* newAddress = dialog->findChild<QPushButton*>(QStringLiteral("btnNewAddress"));
      // offered starts as true, so EXPECT_FALSE fails if the timer never ran.
      offered = newAddress->isEnabled();
      hint = newAddress->toolTip();
      EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("btnFindAddress"))->isEnabled());
      qobject_cast<QDialog*>(dialog)->reject();
    });
    accounts->findChild<QPushButton*>(QStringLiteral("btnNewPartner"))->click();
    EXPECT_FALSE(offered);
    EXPECT_TRUE(hint.contains(T("Adressen bearbeiten", "Edit addresses"))) << hint.toStdString();
    return;
  }

  // "Sales accounts": Nina, a new address, placed under Mia at level 1.
  QWidget* accounts = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Beraterkonten", "Sales accounts"));
  ASSERT_NE(accounts, nullptr);
  auto* tree = accounts->findChild<QTreeView*>();
  ASSERT_NE(tree, nullptr);
  const QModelIndex miaRow = TreeRow(tree->model(), QStringLiteral("Mia"));
  ASSERT_TRUE(miaRow.isValid());
  // The current tree row becomes the new partner's superior, which lblBoss then shows.
  tree->setCurrentIndex(miaRow);
  QApplication::processEvents();
  auto* newPartner = accounts->findChild<QPushButton*>(QStringLiteral("btnNewPartner"));
  ASSERT_NE(newPartner, nullptr);
  EXPECT_EQ(newPartner->text(), T("Neuer Partner", "New partner"));
  // The timers nest. This one runs inside the new-partner dialog's loop; the inner one runs inside
  // the new-address dialog that btnNewAddress opens.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), QStringLiteral("dlgNewPartner"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("lblBoss"))->text().contains(QStringLiteral("Mia")));
    QTimer::singleShot(0, [&] {
      auto* address = qobject_cast<TQVNewAddressDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(address, nullptr);
      // The new address's group comes preset from the superior's.
      EXPECT_EQ(address->GroupBox()->currentText(), T("Berater", "Advisers")) << "the superior's group";
      Type(address->Fields(), "name", QStringLiteral("Nagel"));
      Type(address->Fields(), "firstname", QStringLiteral("Nina"));
      Type(address->Fields(), "city", QStringLiteral("Graz"));
      Picture(address, "Dialog");
      // OK closes the address dialog, so the click on btnNewAddress returns and lblAddress already
      // names the new address.
      address->OkButton()->click();
    });
    dialog->findChild<QPushButton*>(QStringLiteral("btnNewAddress"))->click();
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("lblAddress"))->text().contains(QStringLiteral("Nina")));
    auto* level = dialog->findChild<QComboBox*>(QStringLiteral("cbLevel"));
    // Selects the entry whose item data is level 1; the check of nwm_addressfields below expects
    // that level.
    level->setCurrentIndex(level->findData(1));
    Picture(dialog, "NewPartner");
    // OK closes the partner dialog, so newPartner->click() below returns.
    dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  });
  newPartner->click();
  QApplication::processEvents();
  const qint64 nina = AddressID(QStringLiteral("Nagel"), QStringLiteral("Nina"));
  ASSERT_GT(nina, 0);
  // TableRows joins each row's values by spaces, so a partner with address id 42 under boss 7
  // appears as "42 7".
  EXPECT_TRUE(TableRows(FSession->Database(), QStringLiteral("nwm_persons"), {"adressid", "bossid"}).contains(QStringLiteral("%1 %2").arg(nina).arg(mia)));
  EXPECT_TRUE(TableRows(FSession->Database(), QStringLiteral("nwm_addressfields"), {"addressid", "level", "currencyid"}).contains(QStringLiteral("%1 1 1").arg(nina)));
  // The tree must show the new partner, with Mia's row as its parent.
  const QModelIndex ninaRow = TreeRow(tree->model(), QStringLiteral("Nina"));
  ASSERT_TRUE(ninaRow.isValid()) << "Nina is in the tree";
  EXPECT_TRUE(ninaRow.parent().data().toString().contains(QStringLiteral("Mia")));

  // "Addresses / New": a customer.
  list = qobject_cast<TQVAddressListWindow*>(ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses")));
  ASSERT_NE(list, nullptr);
  QTimer::singleShot(0, [&] {
    auto* address = qobject_cast<TQVNewAddressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->Fields()->FieldEdit(QStringLiteral("name"))->CaptionLabel()->text().remove(u':'), QStringLiteral("Name"));
    // The company choice swaps the name field for companyname; PersonButton switches back before
    // typing.
    address->CompanyButton()->setChecked(true);
    EXPECT_NE(address->Fields()->FieldEdit(QStringLiteral("companyname")), nullptr);
    EXPECT_EQ(address->Fields()->FieldEdit(QStringLiteral("name")), nullptr);
    address->PersonButton()->setChecked(true);
    // The first OK comes before any name is typed: the dialog must show an error and stay open.
    address->OkButton()->click();
    EXPECT_FALSE(address->ErrorLabel()->text().isEmpty()) << "a person needs a name";
    Type(address->Fields(), "name", QStringLiteral("Kunz"));
    Type(address->Fields(), "firstname", QStringLiteral("Klara"));
    Type(address->Fields(), "adress", QStringLiteral("Au 7"));
    Type(address->Fields(), "zip", QStringLiteral("8020"));
    Type(address->Fields(), "city", QStringLiteral("Graz"));
    Type(address->Fields(), "custnumber", QStringLiteral("K-9"));
    address->OkButton()->click();
  });
  list->NewButton()->click();
  QApplication::processEvents();
  const qint64 klara = AddressID(QStringLiteral("Kunz"), QStringLiteral("Klara"));
  ASSERT_GT(klara, 0);
  // After storing, the list's current row is the new address, and the double-click below opens it
  // through that index.
  EXPECT_EQ(list->CurrentID(), klara);

  // Her card, opened by a double-click; "New contract" there: a life contract sold by Nina.
  Q_EMIT list->Grid()->doubleClicked(list->Grid()->currentIndex());
  QApplication::processEvents();
  auto* card = qobject_cast<TQVAddressCard*>(Tabs()->currentWidget());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->AddressID(), klara);
  EXPECT_FALSE(card->Fields()->ReadOnly());
  EXPECT_EQ(card->Fields()->FieldEdit(QStringLiteral("city"))->CaptionLabel()->text().remove(u':'), T("Ort", "City"));
  QStringList pages;
  for (int i = 0; i < card->PageCount(); ++i) pages << card->findChild<QTabWidget*>()->tabText(i);
  EXPECT_TRUE(pages.contains(T("Verträge", "Contracts"))) << pages.join(u'|').toStdString();
  ASSERT_FALSE(card->ActionButtons().isEmpty());
  // Relies on "New contract" being the card's first action button, which the text check confirms.
  QPushButton* newContract = card->ActionButtons().first();
  EXPECT_EQ(newContract->text(), T("Neuer Vertrag", "New contract"));
  Picture(FWindow.get(), "Card");
  QMenu* products = newContract->menu();
  ASSERT_NE(products, nullptr);
  // The entries are read after aboutToShow, as they are when the menu opens.
  Q_EMIT products->aboutToShow();
  QAction* life = nullptr;
  for (QAction* action : products->actions())
    if (action->text().remove(u'&') == T("Leben", "Life")) life = action;
  ASSERT_NE(life, nullptr);
  life->trigger();
  QApplication::processEvents();
  TQVRecordEditorWindow* editor = ShownEditor();
  ASSERT_NE(editor, nullptr) << "the contract editor";
  auto* number = qobject_cast<QLineEdit*>(editor->FieldEdit(QStringLiteral("pnumber"))->Editor());
  ASSERT_NE(number, nullptr);
  // "N-1" is the contractNo in the statement written by ImportAurumStatementForN1, so the imported
  // line can find this contract.
  number->setText(QStringLiteral("N-1"));
  Q_EMIT number->textEdited(number->text());
  Pick(editor, "ownerid", nina);
  TClientSQL aurum(FSession->Database(), QStringLiteral("adresses"), csaSelect);
  aurum.AddField(QStringLiteral("id"));
  aurum.Filters().AddFilter(QStringLiteral("companyname"), QStringLiteral("Aurum Insurance"));
  aurum.Execute();
  ASSERT_FALSE(aurum.Rows().isEmpty());
  // Picks Aurum Insurance, the insurer named in that statement, as the contract's society.
  Pick(editor, "societyid", aurum.Rows().first().first().toLongLong());
  // Currency and start date are set only where the editor shows those fields and, for the
  // currency, offers id 1.
  if (TQVFieldEdit* currency = editor->FieldEdit(QStringLiteral("currencyid")))
    if (auto* combo = qobject_cast<QComboBox*>(currency->Editor()); combo && combo->findData(1) >= 0) combo->setCurrentIndex(combo->findData(1));
  if (TQVFieldEdit* start = editor->FieldEdit(QStringLiteral("startdate")))
    if (auto* date = qobject_cast<QLineEdit*>(start->Editor())) {
      // 1 April 2024 in each language's format, before the statement's invoice date of 15 April.
      date->setText(T("01.04.2024", "01/04/2024"));
      Q_EMIT date->textEdited(date->text());
    }
  {
    // PressOk returns the window's error text, empty once the record is stored.
    const QString error = PressOk(editor);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  const qint64 contract = ContractID(QStringLiteral("N-1"));
  ASSERT_GT(contract, 0);
  // The customer is Klara, though only the owner was picked: the editor was opened from her card.
  EXPECT_TRUE(TableRows(FSession->Database(), QStringLiteral("nwm_products"), {"id", "customerid", "ownerid"})
                  .contains(QStringLiteral("%1 %2 %3").arg(contract).arg(klara).arg(nina)));

  // Aurum's statement line for the contract, imported; April run.
  QTemporaryDir work;
  ImportAurumStatementForN1(work.path());
  // An ASSERT failing inside the helper returns only from the helper, so the test checks here and
  // stops.
  if (HasFatalFailure())
    return;
  EXPECT_TRUE(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"contractid"}).contains(QString::number(contract)))
      << "the line is assigned to the contract";
  QWidget* calculation = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Abrechnung", "Calculation"));
  ASSERT_NE(calculation, nullptr);
  ASSERT_EQ(calculation->objectName(), QStringLiteral("frmPluginNWMCalculations"));
  auto* form = static_cast<TfrmPluginNWMCalculations*>(calculation);
  // The clock is fixed to 2 May 2024, so the run asks about everything up to 30 April; the
  // scripted answer is Yes.
  FMessages->Expect(T("wirklich alles bis am 30.04.2024", "everything up to 30/04/2024"), mrYes);
  form->RunButton()->click();
  // Empty when every expected message was asked.
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
  EXPECT_EQ(form->ProgressWindow()->ResultLabel()->text(), T("Abrechnung erfolgreich beendet", "Calculation successfully finished"));

  // Their statements: 80 % of the 100.00 go to the career plan; Nina's level 1 earns 10 %, Mia's level 2
  // the difference to her 25 %.
  const QStringList ninas = Statement(QStringLiteral("Nina"));
  EXPECT_TRUE(ninas.filter(T("Eigenprovision 10", "Own commission 10.00%")).filter(T("8,00", "8.00")).size() == 1) << ninas.join(u'\n').toStdString();
  const QStringList mias = Statement(QStringLiteral("Mia"));
  EXPECT_TRUE(mias.filter(T("Differenzprovision 15", "Override commission 15.00%")).filter(T("12,00", "12.00")).size() == 1) << mias.join(u'\n').toStdString();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();

  // "Contracts Overview" offers "New contract", and a double-click on the contract opens it.
  QWidget* overview = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Verträge Übersicht", "Contracts Overview"));
  ASSERT_NE(overview, nullptr);
  auto* addContract = overview->findChild<QAbstractButton*>(QStringLiteral("btnNewContract"));
  ASSERT_NE(addContract, nullptr);
  EXPECT_EQ(addContract->text(), T("Neuer Vertrag", "New contract"));
  EXPECT_TRUE(addContract->isEnabled());
  auto* contracts = overview->findChild<TQVGridView*>(QStringLiteral("gvtblContracts"));
  ASSERT_NE(contracts, nullptr);
  // The column comes from the record set by field name and is used as the model's column.
  const int numberColumn = contracts->RecordSet()->IndexOfField(QStringLiteral("pnumber"));
  int row = -1;
  // If "N-1" appeared twice, the last row would be chosen.
  for (int i = 0; i < contracts->model()->rowCount(); ++i)
    if (contracts->model()->index(i, numberColumn).data().toString() == u"N-1") row = i;
  ASSERT_GE(row, 0) << "the new contract is listed";
  contracts->setCurrentIndex(contracts->model()->index(row, numberColumn));
  Q_EMIT contracts->doubleClicked(contracts->currentIndex());
  QApplication::processEvents();
  TQVRecordEditorWindow* opened = ShownEditor();
  ASSERT_NE(opened, nullptr) << "the double-click opens the contract";
  EXPECT_EQ(qobject_cast<QLineEdit*>(opened->FieldEdit(QStringLiteral("pnumber"))->Editor())->text(), QStringLiteral("N-1"));
  // Reject closes the editor without storing anything.
  opened->reject();
}

// Makes four instances, named e.g. "de_EditAddresses" and "en_ReadOnly".
INSTANTIATE_TEST_SUITE_P(Clerks, BackOfficeUiTest,
                         ::testing::Combine(::testing::Values("de", "en"), ::testing::Values(true, false)),
                         [](const auto& AInfo) {
                           return std::string(std::get<0>(AInfo.param)) + (std::get<1>(AInfo.param) ? "_EditAddresses" : "_ReadOnly");
                         });

}  // namespace
