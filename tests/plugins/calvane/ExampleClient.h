#pragma once
// The desktop client on a new test database holding an example organisation and the statement
// templates, as a clerk finds it on the morning of 2 May 2024: the file choices scripted, the import
// dialog and the CRM delivery installed, the main window shown. Test programs including it define
// NWM_TEST_BUILD_DIR (see host/apps/HostProgram.h).
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Clock.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/DataImportDialog.h"
#include "host/ui/QVRecordEditorWindow.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

class TExampleClient {
protected:
  // AOrganisation: the organisation's document below the source tree (or an absolute path). The organisation and the templates
  // come in a session of their own before the client's: the calculation items are built from the
  // organisation's configuration when the modules start. A failure is fatal to the test.
  // ALogin: the user the client runs as; AUsers makes him and grants his rights in the session that imports
  // the organisation (its modules have declared their rights).
  void StartExampleClient(const QString& ALanguage, const QString& AOrganisation, const QSize& AWindowSize,
                          const QString& ALogin = QStringLiteral("tester"), const std::function<void()>& AUsers = {}) {
    FLanguage = ALanguage;
    HostClock::setFixed(EncodeDate(2024, 5, 2));
    FTestDb = std::make_unique<TestDatabase>();
    const QStringList modules{BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))};
    StartClientSession(FSession, FMessages, FTestDb->Url(), modules, ALanguage);
    if (::testing::Test::HasFatalFailure()) return;
    QString error;
    const QString document = QFileInfo(AOrganisation).isAbsolute() ? AOrganisation : TestDatabase::SourcePath(AOrganisation);
    ASSERT_TRUE(TDataImportPlugin().ImportQVXMLFile(document, {}, {}, error)) << error.toStdString();
    for (const char* file : {"examples/reports/persons-statement.json", "examples/reports/de/persons-statement.json",
                             "examples/reports/contract-statement.json"})
      TReportTemplates::Import(FSession->Database(), TestDatabase::SourcePath(QLatin1String(file)));
    if (AUsers) {
      TSystemAccessScope users;
      AUsers();
    }
    FSession.reset();
    StartClientSession(FSession, FMessages, FTestDb->Url(), modules, ALanguage, {}, ALogin);
    if (::testing::Test::HasFatalFailure()) return;
    auto files = std::make_unique<TScriptedFileChoiceService>();
    FFiles = files.get();
    FSession->Main().SetFileChoice(std::move(files));
    TDataImportDialog::Install();
    TClientCRMDelivery::Install(FSession->Database(), HostGlobalSettingsRef());
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(AWindowSize);
    FWindow->show();
  }
  void StopExampleClient() {
    SetReportPrintHandler(nullptr);
    TClientCRMDelivery::Uninstall();
    TDataImportPlugin::SetImportDialogRunner(nullptr);
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
  }

  // Writes to APath the example organisation's April statement with the policy number of its last line
  // written wrongly ("C-2O02"), so that line finds no contract.
  static void WriteStatementWithAWrongPolicyNumber(const QString& APath) {
    QFile source(TestDatabase::SourcePath(QStringLiteral("examples/organisation/statement-5.4.xml")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray xml = source.readAll();
    xml.replace(xml.lastIndexOf("contractNo=\"C-2002\""), 19, "contractNo=\"C-2O02\"");
    QFile target(APath);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(xml);
  }

  // Aurum's April statement line for contract N-1 (Klara Kunz, 100.00 new business of 15 April), written to
  // ADirectory and imported as a clerk does: "Import" > "Commissions...", the file typed, "Import".
  void ImportAurumStatementForN1(const QString& ADirectory) {
    const QString statement = ADirectory + QStringLiteral("/aurum-n1.xml");
    {
      QFile file(statement);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<commission>
  <header><versionRec>5.4</versionRec><typeRec>3</typeRec>
    <insurer><companyName>Aurum Insurance</companyName><insurerCode>AUR</insurerCode></insurer>
    <broker><companyName>NWM Vertrieb AG</companyName></broker></header>
  <exchangeDateFrom>2024-04-01</exchangeDateFrom>
  <exchangeDateTo>2024-04-30</exchangeDateTo>
  <contract contractNo="N-1">
    <invoiceDate>2024-04-15</invoiceDate>
    <ICPrivatePerson><firstname>Klara</firstname><surname>Kunz</surname>
      <locality><street>Au 7</street><zip>8020</zip><city>Graz</city></locality></ICPrivatePerson>
    <commStatement><commStatementTotalOnly>
      <commissionAmount>100.00</commissionAmount><typeComm>1</typeComm><currency>EUR</currency>
      <lobINS>Leben Abschluss</lobINS><premiumComm>200</premiumComm><commissionRate>50</commissionRate>
    </commStatementTotalOnly></commStatement>
  </contract>
</commission>
)");
    }
    ImportCommissionFile(statement);
  }
  // The commission file APath imported as a clerk does: "Import" > "Kommissionen...", the file typed,
  // "Importieren", the dialog closed.
  void ImportCommissionFile(const QString& APath) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TDataImportDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->FilesEdit()->setText(APath);
      dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
      dialog->reject();
    });
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == u"Import" && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == (FLanguage == u"de" ? QStringLiteral("Kommissionen...") : QStringLiteral("Commissions..."))) action->trigger();
    QApplication::processEvents();
  }

  // The statement of account of APerson for April ("Berichte / Personen: Kontoauszug"): its lines, and the
  // sender (the company's name) in *ASender.
  QStringList Statement(const QString& APerson, QString* ASender = nullptr) {
    const auto T = [this](const char* ADe, const char* AEn) { return QString::fromUtf8(FLanguage == u"de" ? ADe : AEn); };
    const QString statementTemplate = T("Kontoauszug (Deutsch)", "Statement of account (English)");
    QMenu* statementMenu = nullptr;
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == T("Berichte", "Reports") && section->menu())
        for (QAction* source : section->menu()->actions())
          if (source->text() == T("Personen: Kontoauszug", "Persons: Statement of account") && source->menu())
            for (QAction* action : source->menu()->actions())
              if (action->text() == statementTemplate) statementMenu = action->menu();
    if (!statementMenu) {
      ADD_FAILURE() << "no statement template";
      return {};
    }
    // The persons offered, first asked without choosing one.
    FMessages->ExpectChoice(T("Kontoauszug für", "Statement of account for"), -1);
    statementMenu->defaultAction()->trigger();
    int person = -1;
    const QStringList offered = FMessages->Choices().isEmpty() ? QStringList() : FMessages->Choices().last();
    for (int i = 1; i < offered.size(); ++i)
      if (offered[i].contains(APerson)) person = i - 1;
    if (person < 0) {
      ADD_FAILURE() << APerson.toStdString() << " not offered: " << offered.join(u'|').toStdString();
      return {};
    }
    QStringList shown;
    SetReportPrintHandler([&](TReportRun& ARun, int) {
      for (const TReportLine& line : ARun.Lines()) shown << line.Cells.join(u' ');
      if (ASender) *ASender = ARun.CurrentValue(QStringLiteral("Company"), QStringLiteral("companyname")).toString();
    });
    FMessages->ExpectChoice(T("Kontoauszug für", "Statement of account for"), person);
    FMessages->ExpectChoice(T("Monat", "Month"), 1);  // April
    statementMenu->defaultAction()->trigger();
    SetReportPrintHandler(nullptr);
    return shown;
  }
  // OK on a record window: what the window says went wrong, empty when the record was stored (the window
  // closes then and is deleted, at once or by the next events).
  static QString PressOk(TQVRecordEditorWindow* AEditor) {
    QPointer<TQVRecordEditorWindow> editor(AEditor);
    AEditor->accept();
    QApplication::processEvents();
    return editor && editor->isVisible() ? editor->LastError() : QString();
  }

  // The id of the contract with the policy number ANumber; -1 when there is none.
  qint64 ContractID(const QString& ANumber) {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_products"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Filters().AddFilter(QStringLiteral("pnumber"), ANumber);
    sql.Execute();
    return sql.Rows().isEmpty() ? -1 : sql.Rows().first().first().toLongLong();
  }
  // The entries of a button's pop-up as they are when it opens.
  static QList<QAction*> MenuEntries(QAbstractButton* AButton) {
    auto* push = qobject_cast<QPushButton*>(AButton);
    if (!push || !push->menu()) return {};
    emit push->menu()->aboutToShow();
    return push->menu()->actions();
  }
  // A report button's template, by its entry's text, with its default action.
  static void RunTemplate(QAbstractButton* AButton, const QString& AName) {
    for (QAction* entry : MenuEntries(AButton))
      if (entry->text() == AName && entry->menu() && entry->menu()->defaultAction()) {
        entry->menu()->defaultAction()->trigger();
        return;
      }
    ADD_FAILURE() << "no template " << AName.toStdString() << " under " << AButton->text().toStdString();
  }

  QString FLanguage;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  TScriptedFileChoiceService* FFiles = nullptr;
};
