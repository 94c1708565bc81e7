// nwmhost export with the persons module: parts written as a document that imports back into a new
// database, the rows an id list selects, the right it takes, failures that leave no file, and a
// partner's statement.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

class nwmhostExport : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FSource = std::make_unique<TestDatabase>();
    ASSERT_EQ(Host(*FSource, {"init"}).ExitCode, 0);
    const THostProgramRun imported =
        Host(*FSource, {"import", TestDatabase::SourcePath(QStringLiteral("tests/data/host/apps/persons-export.qvxml"))});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Out.toStdString() << imported.Err.toStdString();
  }
  THostProgramRun Host(TestDatabase& ADb, const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), ADb.Url()} + AArgs);
  }
  QString Path(const QString& AName) { return FDir.filePath(AName); }
  static QStringList ContractColumn(TestDatabase& ADb, const QString& AField) {
    TDatabase db(ADb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                             TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json")});
    return TableRows(db, QStringLiteral("nwm_products"), {AField});
  }
  static QByteArray Read(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The values of one attribute of the elements of that name, in document order.
  static QStringList Attributes(const QString& APath, const QString& AElement, const QString& AAttribute) {
    QXmlStreamReader reader(Read(APath));
    QStringList values;
    while (!reader.atEnd())
      if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == AElement)
        values << reader.attributes().value(AAttribute).toString();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
  }

  std::unique_ptr<TestDatabase> FSource;
  QTemporaryDir FDir;
};

TEST_F(nwmhostExport, PartsRoundTripIntoANewDatabase) {
  const QString first = Path(QStringLiteral("first.qvxml"));
  const THostProgramRun exported = Host(*FSource, {"export", "--out", first, "--part", "addresses_adr", "--part", "nwm_customercontract"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
  EXPECT_EQ(Attributes(first, "nwm_customercontract", "count"), QStringList({"3"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_pnumber"), QStringList({"P-1", "P-2", "P-3"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_prtypeid"), QStringList({"Life", "Funds", "Life"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "customer_surname"), QStringList({"Muster", "Berg", "Muster"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_nwm_contract_ident"), QStringList({"K1", "K2", "K3"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_tarifflist"), QStringList({"", "", ""}));
  EXPECT_TRUE(Attributes(first, "addresses_adr_item", "surname").contains("Seller"));
  EXPECT_TRUE(Attributes(first, "addresses_adr_item", "crm_address_groups").contains("Partner"));

  TestDatabase copy;
  ASSERT_EQ(Host(copy, {"init"}).ExitCode, 0);
  // The copy knows the product types the contracts name.
  const QString types = Path(QStringLiteral("types.qvxml"));
  {
    QFile file(types);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<qvxmldata><nwm_product><nwm_product_item descr=\"Life\"/><nwm_product_item descr=\"Funds\"/></nwm_product></qvxmldata>");
  }
  ASSERT_EQ(Host(copy, {"import", types}).ExitCode, 0);
  const THostProgramRun imported = Host(copy, {"import", first});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Out.toStdString() << imported.Err.toStdString();
  const THostProgramRun again = Host(copy, {"import", first});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  EXPECT_TRUE(again.Out.contains("nwm_customercontract: inserted 0")) << again.Out.toStdString();
  EXPECT_TRUE(again.Out.contains("addresses_adr: inserted 0")) << again.Out.toStdString();
  for (const char* field : {"pnumber", "startdate", "coastnet"})
    EXPECT_EQ(ContractColumn(*FSource, field), ContractColumn(copy, field)) << field;

  const QString second = Path(QStringLiteral("second.qvxml"));
  ASSERT_EQ(Host(copy, {"export", "--out", second, "--part", "addresses_adr", "--part", "nwm_customercontract"}).ExitCode, 0);
  EXPECT_EQ(Attributes(second, "nwm_customercontract_item", "contract_nwm_contract_ident"),
            Attributes(first, "nwm_customercontract_item", "contract_nwm_contract_ident"));
  EXPECT_EQ(Attributes(second, "addresses_adr_item", "crm_address_ident"), Attributes(first, "addresses_adr_item", "crm_address_ident"));
  EXPECT_EQ(Attributes(second, "addresses_adr_item", "crm_address_source"), Attributes(first, "addresses_adr_item", "crm_address_source"));
}

TEST_F(nwmhostExport, IdsSelectExactlyTheirRows) {
  const QString out = Path(QStringLiteral("ids.qvxml"));
  const THostProgramRun run = Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--ids", "1,3"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(Attributes(out, "nwm_contract_item", "pnumber"), QStringList({"P-1", "P-3"}));
  EXPECT_EQ(Attributes(out, "nwm_contract", "count"), QStringList({"2"}));
  EXPECT_EQ(Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--part", "addresses_adr", "--ids", "1"}).ExitCode, 2);
}

TEST_F(nwmhostExport, FailuresAndRefusalsLeaveNoFileAndAnExistingOneUnchanged) {
  const QString out = Path(QStringLiteral("kept.qvxml"));
  {
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  const THostProgramRun unknown = Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--part", "nwm_claim"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains("part 'nwm_claim' has no export")) << unknown.Err.toStdString();
  EXPECT_EQ(Read(out), QByteArray("old"));
  const THostProgramRun badIds = Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--ids", "1,x"});
  EXPECT_EQ(badIds.ExitCode, 1);
  EXPECT_TRUE(badIds.Err.contains(out + ": part 'nwm_contract': 'x'")) << badIds.Err.toStdString();
  EXPECT_EQ(Read(out), QByteArray("old"));

  // A user without the data import's right 101 exports nothing.
  ASSERT_EQ(Host(*FSource, {"user", "add", "clerk"}).ExitCode, 0);
  const QString clerks = Path(QStringLiteral("clerk.qvxml"));
  const THostProgramRun refused = Host(*FSource, {"--user", "clerk", "export", "--out", clerks, "--part", "nwm_contract"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains("right 101")) << refused.Err.toStdString();
  EXPECT_FALSE(QFile::exists(clerks));
}

TEST_F(nwmhostExport, StatementOfAPartner) {
  const QString out = Path(QStringLiteral("statement.cfxb"));
  const THostProgramRun unknown = Host(*FSource, {"export", "--out", out, "--statement", "999"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains("Unknown VP!")) << unknown.Err.toStdString();
  EXPECT_FALSE(QFile::exists(out));
  const THostProgramRun run = Host(*FSource, {"export", "--out", out, "--statement", "1", "--from", "2024-01-01", "--to", "2024-01-31"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(Attributes(out, "qvxmldata", "version"), QStringList({"1"}));
  EXPECT_EQ(Attributes(out, "receiver", "index2"), QStringList({"Seller"}));
  EXPECT_EQ(Attributes(out, "forex_trades_vp", "fromdate"), QStringList({"45292"}));
}

}  // namespace
