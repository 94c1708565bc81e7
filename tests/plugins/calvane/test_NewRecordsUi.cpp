// What a "new" stores, and when, in the desktop client (offscreen), in German and in English: a new
// contract stores nothing before OK (its Cancel leaves no row) and keeps a start date typed into its empty
// field; the admin guide's seller stores a contract for her customer with herself as selling partner and
// sees it, while one that would name another partner is refused before it is stored; on an empty database
// the insurer is entered before the company, the company is named on "Sales accounts" › "Company" (the run
// refuses until it is), the first partner is placed under it with a level of the career plan, and the run
// pays him and books the rest to the company, which his statement shows as its sender. Pictures go under
// screenshots/ ("NewRecords<step>_<language>").
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/AccessScope.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/modules/AddressBook.h"
#include "host/ui/AddressCard.h"
#include "host/ui/AddressForms.h"
#include "host/ui/QVDesignedFormWidget.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/QVRecordSearchDialog.h"

#include "ExampleClient.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

const TGUID PersonsModule("{14003704-5069-4B18-AA23-A71F76B231C2}");

class NewRecordsUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_NewRecordsUi"); }
  void TearDown() override { StopExampleClient(); }

  QString Language() const { return QString::fromLatin1(GetParam()); }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(FLanguage == u"de" ? ADe : AEn); }
  QString Organisation() const {
    return Language() == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml") : QStringLiteral("examples/organisation/organisation.qvxml");
  }
  // The client of ALogin on the example organisation (or another document); AUsers as StartExampleClient.
  void Start(const QString& ALogin = QStringLiteral("tester"), const std::function<void()>& AUsers = {}, const QString& ADocument = {}) {
    StartExampleClient(Language(), ADocument.isEmpty() ? Organisation() : ADocument, QSize(1200, 760), ALogin, AUsers);
    if (!FSession) return;
    // The record editor and the record search as nwmclient installs them.
    FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());
    FSession->Main().SetRecordSearch(std::make_unique<TQtRecordSearchService>());
  }
  void Picture(QWidget* AWidget, const char* AStep) { SaveScreenshot(AWidget, QStringLiteral("NewRecords%1_%2").arg(QLatin1String(AStep), FLanguage)); }
  TDatabase& Db() { return FSession->Database(); }

  int Rows(const char* ATable) {
    TSystemAccessScope all;
    return TableRows(Db(), QLatin1String(ATable), {"id"}).size();
  }
  qint64 AddressID(const char* AField, const QString& AValue) {
    TClientSQL sql(Db(), QStringLiteral("adresses"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Filters().AddFilter(QLatin1String(AField), AValue);
    sql.Execute();
    return sql.Rows().isEmpty() ? -1 : sql.Rows().first().first().toLongLong();
  }
  static TQVRecordEditorWindow* ShownEditor() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible()) return editor;
    return nullptr;
  }
  static void TypeLine(QWidget* AEditor, const QString& AText) {
    auto* line = qobject_cast<QLineEdit*>(AEditor);
    ASSERT_NE(line, nullptr);
    line->setText(AText);
    Q_EMIT line->textEdited(AText);
  }
  // Text typed into a field of the record window and confirmed as Tab confirms it (Enter would press OK).
  static void Type(TQVRecordEditorWindow* AEditor, const char* AField, const QString& AText) {
    TQVFieldEdit* edit = AEditor->FieldEdit(QLatin1String(AField));
    ASSERT_NE(edit, nullptr) << AField;
    TypeLine(edit->Editor(), AText);
    edit->CommitText(true);
  }
  static void TypeAddress(TQVDetailViewer* AFields, const char* AField, const QString& AText) {
    TQVFieldEdit* edit = AFields->FieldEdit(QLatin1String(AField));
    ASSERT_NE(edit, nullptr) << AField;
    TypeLine(edit->Editor(), AText);
  }
  // The entries a look-up of the record window offers, by id.
  static QList<qint64> Offered(TQVRecordEditorWindow* AEditor, const char* AField) {
    QList<qint64> ids;
    auto* combo = qobject_cast<QComboBox*>(AEditor->FieldEdit(QLatin1String(AField))->Editor());
    for (int i = 0; combo && i < combo->count(); ++i)
      if (combo->itemData(i).isValid()) ids << combo->itemData(i).toLongLong();
    return ids;
  }
  static void Pick(TQVRecordEditorWindow* AEditor, const char* AField, qint64 AID) {
    auto* combo = qobject_cast<QComboBox*>(AEditor->FieldEdit(QLatin1String(AField))->Editor());
    ASSERT_NE(combo, nullptr) << AField;
    const int index = combo->findData(AID);
    ASSERT_GE(index, 0) << AField << " offers no row " << AID;
    combo->setCurrentIndex(index);
  }
  // The record search dialog that opens next: the text searched, the first row found chosen.
  static void ChooseInSearchDialog(const QString& AText) {
    QTimer::singleShot(0, [AText] {
      auto* search = qobject_cast<TQVRecordSearchDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(search, nullptr) << "the record search dialog";
      search->TextEdit()->setText(AText);
      search->RunSearch();
      search->accept();
    });
  }
  // "Vertrieb / Verträge Übersicht" › "Neuer Vertrag" › "Leben": the customer found by ACustomer, then the
  // contract editor (nullptr when it did not open).
  TQVRecordEditorWindow* NewContractFromTheOverview(const QString& ACustomer) {
    QWidget* overview = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Verträge Übersicht", "Contracts Overview"));
    if (!overview) return nullptr;
    auto* button = overview->findChild<QAbstractButton*>(QStringLiteral("btnNewContract"));
    EXPECT_TRUE(button && button->isEnabled());
    if (!button) return nullptr;
    button->click();
    QApplication::processEvents();
    auto* menu = overview->findChild<QMenu*>(QStringLiteral("mnuNewContract"));
    EXPECT_NE(menu, nullptr);
    if (!menu) return nullptr;
    QAction* life = nullptr;
    for (QAction* action : menu->actions())
      if (action->text().remove(u'&') == T("Leben", "Life")) life = action;
    EXPECT_NE(life, nullptr);
    if (!life) return nullptr;
    menu->close();
    ChooseInSearchDialog(ACustomer);
    life->trigger();
    QApplication::processEvents();
    return ShownEditor();
  }
  QWidget* NewAddressDialogThen(const std::function<void(TQVNewAddressDialog*)>& AFill) {
    QTimer::singleShot(0, [AFill] {
      auto* dialog = qobject_cast<TQVNewAddressDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "the new-address dialog";
      AFill(dialog);
    });
    return nullptr;
  }
  // "Adressen / Neue Adresse...": a company or a person.
  void NewAddress(bool ACompany, const QString& AName, const QString& AFirstName = {}, const QString& ACity = {}, const QString& AGroup = {}) {
    NewAddressDialogThen([&](TQVNewAddressDialog* ADialog) {
      (ACompany ? ADialog->CompanyButton() : ADialog->PersonButton())->setChecked(true);
      if (!AGroup.isEmpty()) {
        const int group = ADialog->GroupBox()->findText(AGroup);
        ASSERT_GE(group, 0) << "the dialog offers the group " << AGroup.toStdString();
        ADialog->GroupBox()->setCurrentIndex(group);
      }
      TypeAddress(ADialog->Fields(), ACompany ? "companyname" : "name", AName);
      if (!AFirstName.isEmpty()) TypeAddress(ADialog->Fields(), "firstname", AFirstName);
      if (!ACity.isEmpty()) TypeAddress(ADialog->Fields(), "city", ACity);
      ADialog->OkButton()->click();
    });
    ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Neue Adresse...", "New address..."));
  }
  // "Vertrieb / Abrechnung": a run up to 30 April, asked and answered; the result label's text, the lines
  // of its progress window in *ALog.
  QString RunApril(QStringList* ALog = nullptr) {
    QWidget* calculation = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Abrechnung", "Calculation"));
    if (!calculation) return {};
    auto* form = static_cast<TfrmPluginNWMCalculations*>(calculation);
    FMessages->Expect(T("wirklich alles bis am 30.04.2024", "everything up to 30/04/2024"), mrYes);
    form->RunButton()->click();
    if (ALog)
      if (const QAbstractItemModel* lines = form->ProgressWindow()->LogList()->model())
        for (int row = 0; row < lines->rowCount(); ++row) *ALog << lines->index(row, 0).data().toString();
    return form->ProgressWindow()->ResultLabel()->text();
  }
};

// "Neuer Vertrag" stores nothing until OK: Cancel (its question answered "Nein") leaves no row, from the
// contracts overview and from the address card alike. A start date typed into the empty field is stored;
// text that is no date is refused naming the field, and the window keeps it.
TEST_P(NewRecordsUiTest, ANewContractIsStoredByItsOkAloneAndKeepsATypedStartDate) {
  Start();
  ASSERT_NE(FWindow, nullptr);
  const int contracts = Rows("nwm_products");
  const qint64 business = AddressID("companyname", QStringLiteral("Business AG"));
  ASSERT_GT(business, 0);

  TQVRecordEditorWindow* editor = NewContractFromTheOverview(QStringLiteral("Business"));
  ASSERT_NE(editor, nullptr) << "the contract editor";
  EXPECT_EQ(Rows("nwm_products"), contracts) << "nothing is stored when the editor opens";
  Type(editor, "pnumber", QStringLiteral("X-1"));
  FMessages->Expect(QString(), mrNo);
  editor->reject();
  QApplication::processEvents();
  EXPECT_EQ(Rows("nwm_products"), contracts) << "Cancel leaves no row";

  // From the address card: the contract is stored by OK, with the start date typed.
  auto* list = qobject_cast<TQVAddressListWindow*>(ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses")));
  ASSERT_NE(list, nullptr);
  list->Refresh(business);
  Q_EMIT list->Grid()->doubleClicked(list->Grid()->currentIndex());
  QApplication::processEvents();
  auto* card = qobject_cast<TQVAddressCard*>(FWindow->findChild<QTabWidget*>()->currentWidget());
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->AddressID(), business);
  QMenu* products = card->ActionButtons().first()->menu();
  ASSERT_NE(products, nullptr);
  Q_EMIT products->aboutToShow();
  for (QAction* action : products->actions())
    if (action->text().remove(u'&') == T("Leben", "Life")) action->trigger();
  QApplication::processEvents();
  editor = ShownEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Rows("nwm_products"), contracts);
  Type(editor, "pnumber", QStringLiteral("X-2"));
  Pick(editor, "ownerid", AddressID("custnumber", QStringLiteral("ORG-2")));
  Pick(editor, "societyid", AddressID("custnumber", QStringLiteral("INS-1")));
  Type(editor, "startdate", QStringLiteral("31.13.2024"));
  EXPECT_TRUE(editor->findChild<QLabel*>(QStringLiteral("RecordError"))->text().contains(QStringLiteral("31.13.2024")))
      << editor->findChild<QLabel*>(QStringLiteral("RecordError"))->text().toStdString();
  Type(editor, "startdate", T("01.04.2024", "01/04/2024"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(editor->FieldEdit(QStringLiteral("startdate"))->Editor())->text(), T("01.04.2024", "01/04/2024"));
  Picture(editor, "Contract");
  EXPECT_EQ(Rows("nwm_products"), contracts);
  {
    const QString error = PressOk(editor);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  const qint64 stored = ContractID(QStringLiteral("X-2"));
  ASSERT_GT(stored, 0);
  EXPECT_EQ(Rows("nwm_products"), contracts + 1);
  EXPECT_TRUE(TableRows(Db(), QStringLiteral("nwm_products"), {"id", "customerid", "startdate"})
                  .contains(QStringLiteral("%1 %2 %3").arg(stored).arg(business).arg(EncodeDate(2024, 4, 1))))
      << TableRows(Db(), QStringLiteral("nwm_products"), {"id", "customerid", "startdate"}).join(u'\n').toStdString();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
}

// The admin guide's seller (Sam: the contracts' right, "Read addresses", his contracts and their customers)
// adds a contract for his customer with himself as selling partner: stored, and listed for him. The
// "Berater" offers him, and no customer. A contract that names no selling partner yet would be hidden from
// him once stored: it is refused, in words, and nothing is stored. His contract shows no page he may not
// read (the premium invoices) and no refusal.
TEST_P(NewRecordsUiTest, TheGuidesSellerStoresAContractForHisCustomerAndSeesIt) {
  Start(QStringLiteral("sam"), [this] {
    TDatabase& db = HostDatabaseRef();
    const qint64 sam = TUserAccess::AddUser(db, QStringLiteral("sam"), false);
    TUserAccess::Grant(db, sam, PersonsModule, 3);
    TUserAccess::Grant(db, sam, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);
    TClientSQL address(db, QStringLiteral("adresses"), csaSelect);
    address.AddField(QStringLiteral("id"));
    address.Filters().AddFilter(QStringLiteral("custnumber"), QStringLiteral("ORG-3"));
    address.Execute();
    ASSERT_FALSE(address.Rows().isEmpty());
    TUserAccess::SetAddressID(db, sam, address.Rows().first().first().toLongLong());
    for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
      if (filter->Identifier() == u"SALESPERSONCONTRACTACL" || filter->Identifier() == u"OWNCONTRACTCUSTACL")
        TUserAccess::GrantFilter(db, sam, filter->Module(), filter->RightID());
  });
  ASSERT_NE(FWindow, nullptr);
  const qint64 sam = AddressID("custnumber", QStringLiteral("ORG-3"));
  const qint64 mia = AddressID("custnumber", QStringLiteral("ORG-2"));
  const qint64 paula = AddressID("custnumber", QStringLiteral("K-1"));
  const int contracts = Rows("nwm_products");

  TQVRecordEditorWindow* editor = NewContractFromTheOverview(QStringLiteral("Private"));
  ASSERT_NE(editor, nullptr) << "the contract editor";
  EXPECT_EQ(Rows("nwm_products"), contracts);
  EXPECT_TRUE(editor->LastError().isEmpty()) << editor->LastError().toStdString();
  const QList<qint64> sellers = Offered(editor, "ownerid");
  EXPECT_TRUE(sellers.contains(sam)) << "Sam is offered as selling partner";
  EXPECT_FALSE(sellers.contains(paula)) << "a customer is no selling partner";
  EXPECT_FALSE(sellers.contains(mia)) << "a partner he does not see";
  // Without a selling partner his filters would hide the contract: refused, nothing stored.
  Type(editor, "pnumber", QStringLiteral("S-1"));
  editor->accept();
  QApplication::processEvents();
  EXPECT_TRUE(editor->LastError().contains(T("Zugriffsfilter", "access filters"))) << editor->LastError().toStdString();
  EXPECT_TRUE(editor->isVisible()) << "the window stays with the entries";
  EXPECT_EQ(Rows("nwm_products"), contracts) << "nothing is stored";
  Pick(editor, "ownerid", sam);
  Picture(editor, "SellersContract");
  {
    const QString error = PressOk(editor);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  const qint64 stored = ContractID(QStringLiteral("S-1"));
  ASSERT_GT(stored, 0);
  EXPECT_EQ(Rows("nwm_products"), contracts + 1);
  EXPECT_TRUE(TableRows(Db(), QStringLiteral("nwm_products"), {"id", "customerid", "ownerid"})
                  .contains(QStringLiteral("%1 %2 %3").arg(stored).arg(paula).arg(sam)));

  // Listed for him, and opened without a refusal, without the premium invoices' page.
  QWidget* overview = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Verträge Übersicht", "Contracts Overview"));
  auto* grid = overview->findChild<TQVGridView*>(QStringLiteral("gvtblContracts"));
  ASSERT_NE(grid, nullptr);
  grid->RecordSet()->Refresh();
  const int number = grid->RecordSet()->IndexOfField(QStringLiteral("pnumber"));
  int row = -1;
  for (int i = 0; i < grid->model()->rowCount(); ++i)
    if (grid->model()->index(i, number).data().toString() == u"S-1") row = i;
  ASSERT_GE(row, 0) << "the seller sees his new contract";
  grid->setCurrentIndex(grid->model()->index(row, number));
  Q_EMIT grid->doubleClicked(grid->currentIndex());
  QApplication::processEvents();
  TQVRecordEditorWindow* opened = ShownEditor();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->findChild<QLabel*>(QStringLiteral("RecordError"))->text().isEmpty())
      << opened->findChild<QLabel*>(QStringLiteral("RecordError"))->text().toStdString();
  if (TQVDesignedFormWidget* form = opened->DesignedFormWidget()) {
    auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pages"));
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < pages->count(); ++i) EXPECT_NE(pages->tabText(i), T("Prämienrechnungen", "Premium invoices"));
  }
  opened->reject();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
}

// The example organisation's configuration alone (currency, the partners' group as the structure's, booking
// types, gross steps, the career plan), with the insurers' group an installation sets up: no address,
// partner or contract.
QString WriteConfigurationOnly(const QString& AOrganisation, const QString& AFolder) {
  QFile file(TestDatabase::SourcePath(AOrganisation));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QStringList dropped = {"addresses_adr", "adr_categorynames", "nwm_persons", "nwm_addressfields", "nwm_contract", "nwmgc_fixedcalcrecords"};
  QStringList kept;
  QString skipping;  // the part being left out, up to its end tag
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    const QString trimmed = line.trimmed();
    if (!skipping.isEmpty()) {
      if (trimmed == QStringLiteral("</%1>").arg(skipping)) skipping.clear();
      continue;
    }
    for (const QString& part : dropped)
      if (trimmed.startsWith(QStringLiteral("<%1 ").arg(part))) skipping = part;
    if (skipping.isEmpty() && !trimmed.contains(QStringLiteral("name=\"COMPANY\""))) kept << line;
    if (trimmed.startsWith(QStringLiteral("<adr_assignments_item adr_assignments_ident=\"sellers\"")))
      kept << QStringLiteral("  <adr_assignments_item adr_assignments_ident=\"insurers\" descr=\"Gesellschaften\"/>");
  }
  const QString path = AFolder + QStringLiteral("/configuration.qvxml");
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(kept.join(u'\n').toUtf8());
  return path;
}

// An empty database, set up in the client: the insurer entered before the company, the company named by the
// administrator on "Sales accounts" › "Company" (a run before that refuses, saying where), the first partner
// placed under it by "New partner" without a superior, with a level of the plan, a customer and a contract.
// The run pays the partner his level's share and books the rest to the company, the statement's sender.
TEST_P(NewRecordsUiTest, AnEmptyDatabaseTheCompanyAndTheFirstPartnerPaidByARun) {
  QTemporaryDir work;
  const QString configuration = WriteConfigurationOnly(Organisation(), work.path());
  ASSERT_FALSE(configuration.isEmpty());
  Start(QStringLiteral("tester"), {}, configuration);
  ASSERT_NE(FWindow, nullptr);
  ASSERT_EQ(Rows("adresses"), 0);

  // The insurer goes into the installation's group of insurers: a contract's "Gesellschaft" offers them.
  NewAddress(true, QStringLiteral("Aurum Insurance"), {}, {}, QStringLiteral("Gesellschaften"));
  NewAddress(true, QStringLiteral("NWM Vertrieb AG"), {}, QStringLiteral("Wien"));
  const qint64 aurum = AddressID("companyname", QStringLiteral("Aurum Insurance"));
  const qint64 company = AddressID("companyname", QStringLiteral("NWM Vertrieb AG"));
  ASSERT_GT(aurum, 0);
  ASSERT_GT(company, aurum) << "the insurer comes first";

  // "Sales accounts" › "Company": none is set, and the text says where it is chosen.
  QWidget* accounts = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Beraterkonten", "Sales accounts"));
  ASSERT_NE(accounts, nullptr);
  auto* persons = accounts->findChild<QTabWidget*>(QStringLiteral("PageControlPersons"));
  ASSERT_NE(persons, nullptr);
  persons->setCurrentWidget(accounts->findChild<QWidget*>(QStringLiteral("tbsFirma")));
  auto* companyText = accounts->findChild<QLabel*>(QStringLiteral("pnlFirma"));
  EXPECT_TRUE(companyText->text().contains(T("nicht festgelegt", "not set"))) << companyText->text().toStdString();
  Picture(FWindow.get(), "NoCompany");

  // The first partner: no superior, directly under the company once it is named; a new address stored with
  // him; the career plan's levels offered.
  persons->setCurrentIndex(0);
  QString boss;
  QStringList levels;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), QStringLiteral("dlgNewPartner"));
    auto* level = dialog->findChild<QComboBox*>(QStringLiteral("cbLevel"));
    for (int i = 0; i < level->count(); ++i) levels << level->itemText(i);
    NewAddressDialogThen([](TQVNewAddressDialog* AAddress) {
      TypeAddress(AAddress->Fields(), "name", QStringLiteral("Top"));
      TypeAddress(AAddress->Fields(), "firstname", QStringLiteral("Toni"));
      TypeAddress(AAddress->Fields(), "city", QStringLiteral("Linz"));
      AAddress->OkButton()->click();
    });
    dialog->findChild<QPushButton*>(QStringLiteral("btnNewAddress"))->click();
    EXPECT_EQ(AddressID("name", QStringLiteral("Top")), -1) << "the address waits for the partner's OK";
    boss = dialog->findChild<QLabel*>(QStringLiteral("lblBoss"))->text();
    level->setCurrentIndex(level->findText(QStringLiteral("2")));
    Picture(dialog, "FirstPartner");
    dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  });
  accounts->findChild<QPushButton*>(QStringLiteral("btnNewPartner"))->click();
  QApplication::processEvents();
  EXPECT_EQ(levels, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(boss, T("(keiner: oberste Ebene)", "(none: top level)")) << "no company named yet";
  const qint64 toni = AddressID("name", QStringLiteral("Top"));
  ASSERT_GT(toni, 0);
  EXPECT_TRUE(TableRows(Db(), QStringLiteral("nwm_addressfields"), {"addressid", "level", "currencyid"}).contains(QStringLiteral("%1 2 1").arg(toni)));
  EXPECT_EQ(TableRows(Db(), QStringLiteral("nwm_persons"), {"adressid", "ptypeid"}), QStringList{QStringLiteral("%1 1").arg(toni)});
  // His level corrected on the settings tab: one the career plan lacks is refused, naming the plan's levels.
  auto* levelGrid = accounts->findChild<QTableView*>(QStringLiteral("gvProvisionSettings"));
  ASSERT_NE(levelGrid, nullptr);
  ASSERT_GE(levelGrid->model()->rowCount(), 1);
  FMessages->Expect(QStringLiteral("1, 2"), mrOk);
  EXPECT_FALSE(levelGrid->model()->setData(levelGrid->model()->index(0, 1), QStringLiteral("99")));
  QApplication::processEvents();
  EXPECT_TRUE(TableRows(Db(), QStringLiteral("nwm_addressfields"), {"addressid", "level"}).contains(QStringLiteral("%1 2").arg(toni)));

  // Her customer and his contract, sold by Toni.
  NewAddress(false, QStringLiteral("Kunz"), QStringLiteral("Klara"), QStringLiteral("Graz"));
  const qint64 klara = AddressID("name", QStringLiteral("Kunz"));
  ASSERT_GT(klara, 0);
  TQVRecordEditorWindow* editor = NewContractFromTheOverview(QStringLiteral("Kunz"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Offered(editor, "ownerid"), QList<qint64>{toni}) << "the partners of the structure";
  Type(editor, "pnumber", QStringLiteral("N-1"));
  Pick(editor, "ownerid", toni);
  Pick(editor, "societyid", aurum);
  Pick(editor, "currencyid", 1);
  Type(editor, "startdate", T("01.04.2024", "01/04/2024"));
  {
    const QString error = PressOk(editor);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  ASSERT_GT(ContractID(QStringLiteral("N-1")), 0);

  // Aurum's statement line for it, imported.
  ImportAurumStatementForN1(work.path());
  if (HasFatalFailure())
    return;

  // Without a company the run refuses, saying where it is chosen; nothing is booked.
  QStringList log;
  EXPECT_EQ(RunApril(&log), T("In der Abrechnung sind Fehler aufgetreten", "Errors occurred during calculation"));
  EXPECT_EQ(log.filter(T("\"Vertrieb / Beraterkonten\", Seite \"Firma\"", "\"Sales / Sales accounts\", page \"Company\"")).size(), 1)
      << log.join(u'\n').toStdString();
  EXPECT_EQ(Rows("nwm_accountrecords"), 0);

  // The administrator names the company on its tab.
  accounts = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Beraterkonten", "Sales accounts"));
  persons = accounts->findChild<QTabWidget*>(QStringLiteral("PageControlPersons"));
  persons->setCurrentWidget(accounts->findChild<QWidget*>(QStringLiteral("tbsFirma")));
  auto* choose = accounts->findChild<QPushButton*>(QStringLiteral("btnChooseCompany"));
  ASSERT_NE(choose, nullptr);
  EXPECT_TRUE(choose->isEnabled());
  ChooseInSearchDialog(QStringLiteral("NWM"));
  choose->click();
  QApplication::processEvents();
  EXPECT_TRUE(accounts->findChild<QLabel*>(QStringLiteral("pnlFirma"))->text().contains(QStringLiteral("NWM Vertrieb AG")));
  Picture(FWindow.get(), "Company");

  // A new partner without a superior now goes directly under the company; dropped with his new address,
  // he leaves no row.
  persons->setCurrentIndex(0);
  auto* tree = accounts->findChild<QTreeView*>();
  ASSERT_NE(tree, nullptr);
  tree->clearSelection();
  tree->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  const int addresses = Rows("adresses");
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    boss = dialog->findChild<QLabel*>(QStringLiteral("lblBoss"))->text();
    NewAddressDialogThen([](TQVNewAddressDialog* AAddress) {
      TypeAddress(AAddress->Fields(), "name", QStringLiteral("Test"));
      AAddress->OkButton()->click();
    });
    dialog->findChild<QPushButton*>(QStringLiteral("btnNewAddress"))->click();
    FMessages->Expect(QString(), mrNo);
    qobject_cast<QDialog*>(dialog)->reject();
  });
  accounts->findChild<QPushButton*>(QStringLiteral("btnNewPartner"))->click();
  QApplication::processEvents();
  EXPECT_EQ(boss, T("(keiner: direkt unter der Firma NWM Vertrieb AG)", "(none: directly under the company NWM Vertrieb AG)"));
  EXPECT_EQ(Rows("adresses"), addresses) << "Cancel leaves no address";
  EXPECT_EQ(Rows("nwm_persons"), 1);

  // The run: 80 % of the 100.00 to the career plan, Toni's level 2 earns 25 % (20.00, paid out), the
  // company the rest of the commission (80.00), never the insurer.
  EXPECT_EQ(RunApril(), T("Abrechnung erfolgreich beendet", "Calculation successfully finished"));
  const QStringList booked = TableRows(Db(), QStringLiteral("nwm_accountrecords"), {"adressid", "amount"});
  EXPECT_EQ(booked, (QStringList{QStringLiteral("%1 20").arg(toni), QStringLiteral("%1 80").arg(company), QStringLiteral("%1 -20").arg(toni)}))
      << TableRows(Db(), QStringLiteral("nwm_accountrecords"), {"adressid", "amount", "descr"}).join(u'\n').toStdString();
  QString sender;
  const QStringList tonis = Statement(QStringLiteral("Toni"), &sender);
  EXPECT_EQ(tonis.filter(T("Eigenprovision 25", "Own commission 25.00%")).filter(T("20,00", "20.00")).size(), 1) << tonis.join(u'\n').toStdString();
  EXPECT_EQ(sender, QStringLiteral("NWM Vertrieb AG"));
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, NewRecordsUiTest, ::testing::Values("de", "en"),
                         [](const auto& AInfo) { return std::string(AInfo.param); });

}  // namespace
