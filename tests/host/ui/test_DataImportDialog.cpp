// The import dialog, offscreen: it offers the definition's files, names a file it cannot read and stays
// open, imports the files it is given and then says what the import did (the import's own lines folded
// away), in the user's language; it is what the data import's dialog call opens in the client.
#include "host/ui/DataImportDialog.h"

#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

class DataImportDialogTest : public DbTest {
protected:
  void SetUp() override {
    FApp = std::make_unique<QApplication>(argc, argv);
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    DbTest::SetUp();
    SetHostDatabase(&db());
    Write(QStringLiteral("first.qvxml"), "A");
    Write(QStringLiteral("second.qvxml"), "B");
    Write(QStringLiteral("refs.qvximport"),
          "[Import]\nID={0B7E44A1-5C7F-4D38-9B0E-2E1D4C9A6F11}\nCaption=References\nInputs=first.qvxml\nDataFileExt=.qvxml\n");
    qputenv("NWM_QVXML_DIR", FDir.path().toUtf8());
  }
  void TearDown() override {
    TDataImportPlugin::SetImportDialogRunner(nullptr);
    TCVBLang::SetLanguageOverride(QString());
    qunsetenv("NWM_QVXML_DIR");
    SetHostDatabase(nullptr);
    DbTest::TearDown();
    FApp.reset();
  }
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/dataimport.json"), QStringLiteral("tests/data/host/dataimport/records.json")};
  }
  void Write(const QString& AName, const QByteArray& ADescr) {
    QFile file(FDir.filePath(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (AName.endsWith(QLatin1String(".qvxml")))
      file.write("<qvxmldata><t_refs><t_refs_item t_refs_ident=\"" + ADescr + "\" descr=\"" + ADescr + "\"/></t_refs></qvxmldata>");
    else
      file.write(ADescr);
  }
  QStringList Refs() { return TableRows(db(), QStringLiteral("t_refs"), {QStringLiteral("descr")}); }
  static void Click(TDataImportDialog& ADialog, QDialogButtonBox::StandardButton AButton) {
    ADialog.Buttons()->button(AButton)->click();
  }

  std::unique_ptr<QApplication> FApp;
  QTemporaryDir FDir;
};

TEST_F(DataImportDialogTest, ImportsTheFilesItIsGivenAndNamesOneItCannotRead) {
  TDataImportRequest request(TDataImportDefinition::Find(QStringLiteral("{0B7E44A1-5C7F-4D38-9B0E-2E1D4C9A6F11}")),
                             QStringLiteral("Reference Import"));
  EXPECT_EQ(request.FileFilter(), QStringLiteral("Reference Import (*.qvxml);;* (*)"));
  TDataImportDialog dialog(request);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reference Import"));
  EXPECT_EQ(dialog.FilesEdit()->text(), FDir.filePath(QStringLiteral("first.qvxml")));

  dialog.FilesEdit()->setText(FDir.filePath(QStringLiteral("missing.qvxml")));
  Click(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.ErrorLabel()->isHidden());
  EXPECT_EQ(dialog.ErrorLabel()->text(), "'" + FDir.filePath(QStringLiteral("missing.qvxml")) + "' is no file");
  dialog.FilesEdit()->setText(QStringLiteral(" ; "));
  Click(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.ErrorLabel()->text(), QStringLiteral("No file to import"));
  EXPECT_TRUE(Refs().isEmpty());

  dialog.FilesEdit()->setText(FDir.filePath(QStringLiteral("first.qvxml")) + "; " + FDir.filePath(QStringLiteral("second.qvxml")));
  Click(dialog, QDialogButtonBox::Ok);
  EXPECT_TRUE(dialog.Imported()) << dialog.ErrorText().toStdString();
  EXPECT_EQ(Refs(), QStringList({"A", "B"}));
  // The dialog stays to say what the import did; its own lines are folded away; one button closes it.
  ASSERT_TRUE(dialog.ShowsResult());
  EXPECT_EQ(dialog.ResultLabel()->text(), QStringLiteral("<b>Import finished.</b><br>t_refs: 2 lines imported"));
  EXPECT_TRUE(dialog.UnmatchedList()->isHidden());
  EXPECT_TRUE(dialog.AssignButton()->isHidden());
  EXPECT_TRUE(dialog.DetailsText()->isHidden());
  EXPECT_TRUE(dialog.DetailsText()->toPlainText().contains(QStringLiteral("t_refs: inserted 2, updated 0, skipped 0, failed 0")))
      << dialog.DetailsText()->toPlainText().toStdString();
  dialog.DetailsButton()->click();
  EXPECT_FALSE(dialog.DetailsText()->isHidden());
  EXPECT_TRUE(dialog.Buttons()->button(QDialogButtonBox::Cancel)->isHidden());
  EXPECT_EQ(dialog.Buttons()->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Close"));
  Click(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Refs(), QStringList({"A", "B"})) << "closing imports nothing more";
}

// A line whose value its field cannot take fails, and the details say why in the clerk's language, the
// reader's own words included: an amount beyond an amount's range, a number, a day or a flag that is none.
TEST_F(DataImportDialogTest, TheDetailsSayWhyALineFailedInTheUsersLanguage) {
  const struct {
    const char* Language;
    const char* Attribute;
    const char* Value;
    const char* Expected;  // in the failed line of the details
  } cases[] = {
      {"de", "amount", "1e300", "fehlgeschlagen: Feld \"amount\": '1e300' liegt außerhalb des Bereichs eines Betrags (höchstens 999.999.999.999,99"},
      {"en", "amount", "1e300", "failed: field \"amount\": '1e300' is beyond the range of an amount (at most 999,999,999,999.99"},
      {"de", "amount", "12x", "fehlgeschlagen: Feld \"amount\": \"12x\" ist keine Zahl"},
      {"en", "amount", "12x", "failed: field \"amount\": \"12x\" is not a number"},
      {"de", "valdate", "2024-02-30", "fehlgeschlagen: Feld \"valdate\": \"2024-02-30\" ist kein Datum"},
      {"en", "valdate", "2024-02-30", "failed: field \"valdate\": \"2024-02-30\" is not a date"},
      {"de", "flag", "perhaps", "fehlgeschlagen: Feld \"flag\": \"perhaps\" ist weder wahr noch falsch"},
      {"en", "flag", "perhaps", "failed: field \"flag\": \"perhaps\" is neither true nor false"},
  };
  const QString file = FDir.filePath(QStringLiteral("values.qvxml"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + " " + c.Attribute + "=" + c.Value);
    TCVBLang::SetLanguageOverride(QLatin1String(c.Language));
    QFile items(file);
    ASSERT_TRUE(items.open(QIODevice::WriteOnly | QIODevice::Truncate));
    items.write(QByteArray("<qvxmldata><t_values><t_values_item t_values_ident=\"V1\" code=\"V1\" ") + c.Attribute + "=\"" + c.Value +
                "\"/></t_values></qvxmldata>");
    items.close();
    TDataImportRequest request(TDataImportDefinition::Find(QStringLiteral("{0B7E44A1-5C7F-4D38-9B0E-2E1D4C9A6F11}")),
                               QStringLiteral("Reference Import"));
    TDataImportDialog dialog(request);
    dialog.FilesEdit()->setText(file);
    Click(dialog, QDialogButtonBox::Ok);
    ASSERT_TRUE(dialog.ShowsResult()) << dialog.ErrorText().toStdString();
    const QString details = dialog.DetailsText()->toPlainText();
    EXPECT_TRUE(details.contains(QString::fromUtf8(c.Expected))) << details.toStdString();
    if (QByteArray(c.Language) == "de")
      for (const char* english : {"failed", "field", "handler", "is not", "beyond", "stored"})
        EXPECT_FALSE(details.contains(QLatin1String(english)) || dialog.ResultLabel()->text().contains(QLatin1String(english)))
            << english << ": " << details.toStdString();
    if (QByteArray(c.Attribute) == "amount" && QByteArray(c.Value) == "1e300") {
      dialog.DetailsButton()->click();
      dialog.show();
      QApplication::processEvents();
      SaveScreenshot(&dialog, QStringLiteral("DataImportFailedLine_") + QLatin1String(c.Language));
    }
    EXPECT_TRUE(TableRows(db(), QStringLiteral("t_values"), {QStringLiteral("code")}).isEmpty());
  }
}

// What the result says, in each language: a part's lines (new and changed, unchanged, failed), a failed
// import, nothing to import, and the rows kept unassigned with their numbers. The details end with the
// counts per part as the command line prints them, in the same language, the part named by its caption
// where a container gives one.
TEST_F(DataImportDialogTest, TheSummaryLeadsWithWhatMatters) {
  TDataImportOutcome outcome;
  outcome.Success = true;
  TQVXMLImportCounts counts;
  counts.Inserted = 2;
  counts.Updated = 1;
  counts.Skipped = 4;
  counts.Failed = 1;
  counts.Unmatched = 2;
  TQVXMLImportCounts commissions;
  commissions.Inserted = 1;
  commissions.Unchanged = 2;
  outcome.Counts = {{QStringLiteral("t_refs"), counts}, {QStringLiteral("t_commissions"), commissions}};
  TQVXMLImportContainer container(this, QStringLiteral("commissions"));
  TQVXMLImportPart part;
  part.Identifier = QStringLiteral("t_commissions");
  outcome.Unmatched = {{QStringLiteral("t_refs"), 7, QStringLiteral("Number: AB1")}, {QStringLiteral("t_refs"), 9, QStringLiteral("Number: C-2")}};
  // Two lines found stored already: the headline counts them as the details do.
  outcome.Found = {{QStringLiteral("t_commissions"), QStringLiteral("statement-5.4.xml"), 2}};
  const struct {
    const char* Language;
    const char* Caption;
    QStringList Headline;
    QString Title, First;
    QStringList Counts;
  } cases[] = {
      {"en", "Commissions",
       {"Import finished.", "t_refs: 3 lines imported (2 new, 1 changed, 4 unchanged, 1 failed)", "Commissions: 1 line imported, 2 found in 'statement-5.4.xml'",
        "The details say what failed."},
       "2 lines are not assigned yet:", "No. 7: Number: AB1",
       {"t_refs: inserted 2, updated 1, skipped 4, failed 1, unmatched 2",
        "Commissions: inserted 1, updated 0, unchanged 2, skipped 0, failed 0, 2 found in 'statement-5.4.xml'"}},
      {"de", "Kommissionen",
       {"Import abgeschlossen.", "t_refs: 3 Zeilen importiert (2 neu, 1 geändert, 4 unverändert, 1 fehlgeschlagen)",
        "Kommissionen: 1 Zeile importiert, 2 gefunden in „statement-5.4.xml“", "Die Details nennen, was fehlschlug."},
       "2 Zeilen sind noch nicht zugeordnet:", "Nr. 7: Number: AB1",
       {"t_refs: 2 eingefügt, 1 geändert, 4 übersprungen, 1 fehlgeschlagen, 2 nicht zugeordnet",
        "Kommissionen: 1 eingefügt, 0 geändert, 2 unverändert, 0 übersprungen, 0 fehlgeschlagen, 2 gefunden in „statement-5.4.xml“"}},
  };
  for (const auto& c : cases) {
    TCVBLang::SetLanguageOverride(QLatin1String(c.Language));
    part.Caption = QString::fromUtf8(c.Caption);  // as the module names it in the user's language
    container.Parts() = {part};
    const TDataImportSummary summary(outcome, {QStringLiteral("t_refs: a warning")});
    EXPECT_EQ(summary.Headline(), c.Headline);
    EXPECT_EQ(summary.UnmatchedTitle(), c.Title);
    EXPECT_EQ(summary.UnmatchedLine(0), c.First);
    EXPECT_EQ(summary.Details(), QStringList{"t_refs: a warning"} + c.Counts);
  }
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  TDataImportOutcome failed;
  failed.ErrorText = QStringLiteral("statement.xml: line 4: not well-formed\nmore");
  EXPECT_EQ(TDataImportSummary(failed, {}).Headline(), QStringList{"The import has failed: statement.xml: line 4: not well-formed"});
  TDataImportOutcome nothing;
  nothing.Success = true;
  EXPECT_EQ(TDataImportSummary(nothing, {}).Headline(), QStringList{"The files held nothing to import."});
}

// As a module opens it: the data import's dialog call shows the installed dialog; a cancel imports
// nothing and answers false without an error; without a dialog the definition runs as it stands.
TEST_F(DataImportDialogTest, TheDialogCallOpensItWhereItIsInstalled) {
  const QString id = QStringLiteral("{0B7E44A1-5C7F-4D38-9B0E-2E1D4C9A6F11}");
  TDataImportDialog::Install();
  const auto answer = [](QDialogButtonBox::StandardButton AButton) {
    QTimer::singleShot(0, [AButton] {
      auto* dialog = qobject_cast<TDataImportDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reference Import"));
      dialog->Buttons()->button(AButton)->click();
    });
  };
  QString error = QStringLiteral("unset");
  answer(QDialogButtonBox::Cancel);
  EXPECT_FALSE(TDataImportPlugin().ExecuteImportDialog(id, QStringLiteral("Reference Import"), &error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(Refs().isEmpty());
  // Import, then close the result.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TDataImportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog->ShowsResult());
    dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(TDataImportPlugin().ExecuteImportDialog(id, QStringLiteral("Reference Import"), &error)) << error.toStdString();
  EXPECT_EQ(Refs(), QStringList({"A"}));

  TDataImportPlugin::SetImportDialogRunner(nullptr);
  Write(QStringLiteral("first.qvxml"), "C");
  EXPECT_TRUE(TDataImportPlugin().ExecuteImportDialog(id, QString(), &error)) << error.toStdString();
  EXPECT_EQ(Refs(), QStringList({"A", "C"}));
}

}  // namespace
