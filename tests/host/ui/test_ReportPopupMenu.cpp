// A report button's pop-up, offscreen: an entry per active template with the button's actions; choosing
// "save to file" writes the report where the button says, and print and preview go to the print handler.
#include "host/framework/CVBLang.h"
#include "host/framework/UserAccess.h"
#include "host/ui/ReportPopupMenu.h"

#include "host/data/ClientSQL.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The plugin and the saved templates share this fixed source ID, so the menu finds the templates
// for the source.
const TGUID SourceID = TGUID::fromString(QStringLiteral("{1F3C5A7E-9B2D-4C6E-8A0F-3D5B7C9E1A2F}"));

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

TEST(ReportPopupMenu, OffersEachActiveTemplateWithTheButtonsActionsAndRunsTheChosenOne) {
  QApplication application(argc, argv);  // gone before the process's static objects
  // The catalogues supply the user table for rights, the adresses table the reports query, and the
  // template storage.
  TestDatabase testDb({QStringLiteral("host/framework/catalogue/users.json"), QStringLiteral("host/modules/catalogue/addresses.json"),
                       QStringLiteral("host/reporting/catalogue/reporting.json")});
  TClientSQL address(testDb.db(), QStringLiteral("adresses"), csaInsert);
  address.AddField(QStringLiteral("name"), QStringLiteral("Alice"));
  address.Execute();
  // The test's source declares no read right: an administrator reads it, nobody else.
  TUserAccess administrator(testDb.db(), TUserAccess::AddUser(testDb.db(), QStringLiteral("tester"), true));
  TUserAccess::SetCurrent(&administrator);
  // The guard's destructor clears the current user even when an ASSERT returns early, so nothing
  // later runs as this administrator.
  struct TLoggedOut {
    ~TLoggedOut() { TUserAccess::SetCurrent(nullptr); }
  } loggedOut;
  TReportingPlugin source(nullptr, SourceID, QStringLiteral("Test"));
  // Template source 7101 matches t.Number below, so both templates belong to it.
  source.AddTemplateSource(7101, QStringLiteral("Liste"), QStringLiteral("List"), QStringLiteral("0"));
  // Two templates are saved, but only the active one, "Addresses", may appear, which gives the
  // single menu entry checked below.
  for (const auto& [name, active] : {std::pair{"Addresses", true}, {"Old", false}}) {
    TReportTemplate t;
    t.SourceID = SourceID.toString();
    t.Number = 7101;
    t.Name = QLatin1String(name);
    t.Active = active;
    // Each design queries adresses and prints a single column, name.
    t.Design = QJsonDocument::fromJson(R"({"queries": [{"name": "a", "schema": "adresses"}],
                                          "bands": [{"query": "a", "columns": [{"field": "name"}]}]})").object();
    TReportTemplates::Save(testDb.db(), t);
  }
  TReportButton button;
  button.ReportingPlugin = &source;
  button.Actions = {raShow, raPrint, raSaveToFile};
  // No dialog is shown: saving goes to menu.SavePath, so the offscreen run needs no interaction.
  button.ShowSaveDialog = false;
  TReportPopupMenu menu(button, testDb.db());
  QTemporaryDir dir;
  menu.SavePath = dir.filePath(QStringLiteral("addresses.csv"));
  // There is one top-level entry per active template, and each has a submenu with the button's
  // actions in the order they were given.
  ASSERT_EQ(menu.actions().size(), 1);
  QMenu* entry = menu.actions().first()->menu();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Addresses"));
  QStringList actions;
  for (QAction* action : entry->actions()) actions << action->text();
  // The verbs of the active language (German unless set otherwise).
  EXPECT_EQ(actions, (QStringList{"anzeigen", "drucken", "in Datei speichern"}));
  // A menu built while the override is "en" shows English verbs; the override is reset right
  // afterwards so that the remaining checks run under the default language.
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  {
    TReportPopupMenu english(button, testDb.db());
    QStringList verbs;
    for (QAction* action : english.actions().first()->menu()->actions()) verbs << action->text();
    EXPECT_EQ(verbs, (QStringList{"show", "print", "save to file"}));
  }
  TCVBLang::SetLanguageOverride(QString());

  // Action 2 is "save to file"; it writes CSV with a quoted header line and one quoted line per
  // address.
  entry->actions()[2]->trigger();
  QFile file(menu.SavePath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("\"name\"\n\"Alice\"\n"));

  QList<int> printed;
  // Show and print go to the print handler, not to a file; the run has two lines here, in line
  // with the CSV's header and its one address.
  SetReportPrintHandler([&](TReportRun& ARun, int AAction) {
    printed << AAction;
    EXPECT_EQ(ARun.Lines().size(), 2);
  });
  entry->actions()[0]->trigger();
  entry->actions()[1]->trigger();
  // The handler is cleared because its lambda captures locals that die with the test.
  SetReportPrintHandler({});
  EXPECT_EQ(printed, (QList<int>{raShow, raPrint}));
}

TEST(ReportPdf, LongReportsArePagedWithTheirHeaderRepeatedAndPagesNumbered) {
  QApplication application(argc, argv);
  TestDatabase testDb({QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("host/reporting/catalogue/reporting.json")});
  // 150 names are padded to three digits, so ordering by name also orders them by number, and the
  // list is long enough to need more than one page.
  for (int i = 0; i < 150; ++i) {
    TClientSQL address(testDb.db(), QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("name"), QStringLiteral("Person %1").arg(i, 3, 10, QLatin1Char('0')));
    address.Execute();
  }
  TReportingPlugin source(nullptr, SourceID, QStringLiteral("Test"));
  source.AddTemplateSource(7101, QStringLiteral("Liste"), QStringLiteral("List"), QStringLiteral("0"));
  TReportTemplate t;
  t.Name = QStringLiteral("Long");
  t.Design = QJsonDocument::fromJson(R"({"title": "Everybody", "page": {"header": ["Head ${LABEL}"], "footer": ["Page ${PAGE} of ${PAGES}"]},
    "queries": [{"name": "a", "schema": "adresses", "order": "name"}],
    "bands": [{"query": "a", "columns": [{"field": "name", "caption": "Surname"}]}]})").object();
  QTemporaryDir dir;
  // LABEL is set to X, so the page header "Head ${LABEL}" must read "Head X" on each page.
  TReportRun run(testDb.db(), source, source.TemplateSources().first(), t, {{QStringLiteral("LABEL"), QStringLiteral("X")}},
                 TFormatSettings::English());
  const TReportResult result = run.SaveToFile(dir.filePath(QStringLiteral("long.pdf")), TReportFormat::Pdf);
  ASSERT_GE(result.Pages, 2);
  QProcess pdftotext;
  // pdftotext writes the PDF's text to standard output when given "-"; the counts below depend on
  // that tool being available.
  pdftotext.start(QStringLiteral("pdftotext"), {result.FileName, QStringLiteral("-")});
  pdftotext.waitForFinished(30000);
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  // The band's caption and the page header repeat on every page, the title appears once, and each
  // footer carries its own page number and the total.
  EXPECT_EQ(text.count(QStringLiteral("Surname")), result.Pages);  // the band's header on every page
  EXPECT_EQ(text.count(QStringLiteral("Head X")), result.Pages);
  EXPECT_EQ(text.count(QStringLiteral("Everybody")), 1);
  for (int page = 1; page <= result.Pages; ++page)
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(result.Pages))) << page;
  EXPECT_TRUE(text.contains(QStringLiteral("Person 000")) && text.contains(QStringLiteral("Person 149")));
}

}  // namespace
