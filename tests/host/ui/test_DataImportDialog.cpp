// The import dialog, offscreen: it offers the definition's files, names a file it cannot read and stays
// open, imports the files it is given, and is what the data import's dialog call opens in the client.
#include "host/ui/DataImportDialog.h"

#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/HostDatabase.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Imported()) << dialog.ErrorText().toStdString();
  EXPECT_EQ(Refs(), QStringList({"A", "B"}));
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
  answer(QDialogButtonBox::Ok);
  EXPECT_TRUE(TDataImportPlugin().ExecuteImportDialog(id, QStringLiteral("Reference Import"), &error)) << error.toStdString();
  EXPECT_EQ(Refs(), QStringList({"A"}));

  TDataImportPlugin::SetImportDialogRunner(nullptr);
  Write(QStringLiteral("first.qvxml"), "C");
  EXPECT_TRUE(TDataImportPlugin().ExecuteImportDialog(id, QString(), &error)) << error.toStdString();
  EXPECT_EQ(Refs(), QStringList({"A", "C"}));
}

}  // namespace
