// The "XML Import" item of the desktop client as the host loads it: one installation's run books the
// run fixture and writes a selling partner's account statement; a second installation, with the client
// build of the module loaded, books that file in a run of its own, each row a product-account booking
// of the pass forwarded to the gross item. The server build never offers the item.
#include "host/data/AccessScope.h"
#include "tests/plugins/calcrun/CalcRunFixture.h"
#include "tests/host/apps/HostProgram.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/PluginOptions.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString XMLImport = QStringLiteral("{278C6647-228C-477A-8CA9-661FF5C165F9}");
const QString ModuleGUID = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");

QStringList RunModules() {
  return {BuildPath(QStringLiteral("tests/plugins/CalcRunExecutorModule.so")), BuildPath(QStringLiteral("tests/plugins/CalcRunForwardModule.so"))};
}

// nwmhost over a database with the server build and the run test modules.
THostProgramRun Host(const QString& AUrl, const QStringList& ACommand) {
  QStringList args{"--db", AUrl, "--language", "en", "--user", "tester", "--no-default-modules", "--module",
                   BuildPath(QStringLiteral("plugins/PertrixServer.so"))};
  for (const QString& module : RunModules())
    args << QStringLiteral("--module") << module;
  return RunHostProgram(QStringLiteral("nwmhost"), args + ACommand);
}

class PertrixXMLImportTest : public ::testing::Test {
protected:
  void SetUp() override { TestDatabase::EnsureApplication(); }
  void TearDown() override {
    FRunControl.reset();
    FSession.reset();
  }

  // A session of the client build over ADb holding the run fixture; AStart also starts the modules.
  std::unique_ptr<TCalcRunFixture> Open(TestDatabase& ADb, bool AStart, const std::function<void()>& ABeforeStart = {}) {
    THostOptions options;
    options.DatabaseUrl = ADb.Url();
    options.Modules = QStringList{BuildPath(QStringLiteral("plugins/Pertrix.so"))} + RunModules();
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    std::unique_ptr<TCalcRunFixture> fixture;
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      fixture = std::make_unique<TCalcRunFixture>(FSession->Database());
      TUserAccess::AddUser(FSession->Database(), QStringLiteral("tester"), true);
      if (ABeforeStart)
        ABeforeStart();
    }
    if (AStart) {
      const QStringList started = FSession->StartModules();
      EXPECT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
      void* obj = nullptr;
      EXPECT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
      FRunControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
    }
    return fixture;
  }

  // "pnumber valdate amount" of each "cbk" row of the statement's contract-booking parts.
  static QStringList StatementRows(const QString& AFile) {
    QFile file(AFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList rows;
    bool inPart = false;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == u"forex_contbookings_vp")
        inPart = true;
      else if (xml.isEndElement() && xml.name() == u"forex_contbookings_vp")
        inPart = false;
      else if (inPart && xml.isStartElement() && xml.name() == u"cbk") {
        const QXmlStreamAttributes a = xml.attributes();
        rows << QStringLiteral("%1 %2 %3").arg(a.value(QStringLiteral("nwm_contracts.pnumber")).toString(), a.value(QStringLiteral("valdate")).toString(),
                                               QString::number(a.value(QStringLiteral("amount")).toString().replace(u',', u'.').toDouble()));
      }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return rows;
  }
  // The same of the product-account rows a pass booked.
  QStringList BookedRows(qint64 APass) {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_productaccountrecords"), csaSelect);
    for (const char* field : {"productid", "valdate", "amount"})
      sql.AddField(QLatin1String(field));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
      TClientSQL contract(FSession->Database(), QStringLiteral("nwm_products"), csaSelect);
      contract.AddField(QStringLiteral("pnumber"));
      contract.Filters().AddFilter(QStringLiteral("id"), row[0]);
      contract.Execute();
      rows << QStringLiteral("%1 %2 %3").arg(contract.Rows().value(0).value(0).toString(), QString::number(row[1].toDouble()),
                                             QString::number(row[2].toDouble()));
    }
    return rows;
  }
  qint64 Count(const QString& ATable, qint64 APass) {
    TClientSQL sql(FSession->Database(), ATable, csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    return sql.Rows().size();
  }
  QList<qint64> Passes() {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_calcpasses"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Execute();
    QList<qint64> ids;
    for (const QVariantList& row : sql.Rows())
      ids << row[0].toLongLong();
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::unique_ptr<THostSession> FSession;
  IntfPtr<INWMCalcRunControl> FRunControl;
};

TEST_F(PertrixXMLImportTest, AnotherInstallationsStatementIsBookedForwardedAndDeletedWithItsPass) {
  QTemporaryDir dir;
  const QString statement = dir.filePath(QStringLiteral("seller.cfxb"));
  // Installation A: the run books the fixture; the Seller's statement is written.
  TestDatabase a;
  qint64 seller = -1;
  {
    seller = Open(a, false)->Seller;
    FSession.reset();
  }
  THostProgramRun run = Host(a.Url(), {"calc", "--to", "2023-03-31", "--module", "RUNEXEC"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  run = Host(a.Url(), {"export", "--out", statement, "--statement", QString::number(seller), "--format", "cfxb"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  const QStringList sent = StatementRows(statement);
  ASSERT_FALSE(sent.isEmpty());

  // Installation B, client build with the item switched on: the file is chosen and confirmed once.
  TestDatabase b;
  TScriptedFileChoiceService* files = nullptr;
  TScriptedMessageService* messages = nullptr;
  const auto fixture = Open(b, true, [&] {
    TPluginOptions::Write(FSession->Database(), TGUID::fromString(ModuleGUID), QStringLiteral("XMLIMPORT"), QStringLiteral("1"));
    auto fileChoice = std::make_unique<TScriptedFileChoiceService>();
    files = fileChoice.get();
    FSession->Main().SetFileChoice(std::move(fileChoice));
    auto messageService = std::make_unique<TScriptedMessageService>();
    messages = messageService.get();
    FSession->Main().SetMessages(std::move(messageService));
  });
  ASSERT_TRUE(FRunControl);
  files->Expect(statement);
  messages->Expect(QStringLiteral("Booking import for '") + statement + QStringLiteral("' from "), mrYes);
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({XMLImport}, TCalcRunFixture::CalcTo + 30));
  EXPECT_EQ(messages->Shown().size(), 1);
  const QList<qint64> passes = Passes();
  ASSERT_EQ(passes.size(), 1);
  QStringList booked = BookedRows(passes[0]), expected = sent;
  booked.sort();
  expected.sort();
  EXPECT_EQ(booked, expected);
  // Forwarded to the run's gross item, which books them on.
  EXPECT_GT(Count(QStringLiteral("nwm_productbruttorecords"), passes[0]), 0);
  // Deleting the pass removes every booking of the import.
  ASSERT_TRUE(FRunControl->DeleteCalculation(passes[0]));
  EXPECT_EQ(Count(QStringLiteral("nwm_productaccountrecords"), passes[0]), 0);
  EXPECT_EQ(Count(QStringLiteral("nwm_productbruttorecords"), passes[0]), 0);
  (void)fixture;
  FRunControl.reset();
  FSession.reset();

  // The server build leaves the item out at once: a run naming it is refused.
  run = Host(b.Url(), {"calc", "--to", "2023-04-30", "--module", XMLImport});
  EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("'XML Import' is not ready"))) << run.Err.toStdString();
}

}  // namespace
