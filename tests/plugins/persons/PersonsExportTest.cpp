// The persons module's contract export through the host's data import: the right it takes, the contracts
// an id list selects, and a failing part that leaves no file.
#include "EngineTest.h"

#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/rtl/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

QStringList Values(const QString& APath, const QString& AElement, const QString& AAttribute) {
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("no file")};
  QXmlStreamReader reader(&file);
  QStringList values;
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == AElement)
      values << reader.attributes().value(AAttribute).toString();
  return values;
}

class PersonsExportTest : public EngineTest {
protected:
  QTemporaryDir FDir;
};

TEST_F(PersonsExportTest, ContractsOfTheListOnlyAndOnlyWithTheRight) {
  const qint64 k1 = Contract(QStringLiteral("K-1"));
  Contract(QStringLiteral("K-2"));
  const qint64 k3 = Contract(QStringLiteral("K-3"));
  const QString file = FDir.filePath(QStringLiteral("c.qvxml"));
  FMainDm->ExportQVXML({k1, k3}, file, QString(), 0, QString());
  EXPECT_FALSE(QFile::exists(file)) << "without right 101 nothing is written";

  TUserAccess::Grant(db(), FUser->UserID(), TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  FMainDm->ExportQVXML({}, file, QString(), 0, QString());
  EXPECT_FALSE(QFile::exists(file)) << "an empty list writes nothing";
  FMainDm->ExportQVXML({k1, k3}, file, QString(), 0, QString());
  EXPECT_EQ(Values(file, "nwm_contract_item", "pnumber"), QStringList({"K-1", "K-3"}));
  EXPECT_EQ(Values(file, "nwm_contract_item", "prtypeid"), QStringList({"Funds", "Funds"}));
  EXPECT_EQ(Values(file, "nwm_contract_item", "contract_tarifflist"), QStringList({"", ""}));
  EXPECT_EQ(Values(file, "nwm_contract_item", "nwm_contract_ident"), QStringList({QString::number(k1), QString::number(k3)}));
}

TEST_F(PersonsExportTest, APartFailingMidwayEndsThePartAndLeavesTheFileAsItWas) {
  TUserAccess::Grant(db(), FUser->UserID(), TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  for (int i = 0; i < 3; ++i)
    Contract(QStringLiteral("K-%1").arg(i));
  const QString file = FDir.filePath(QStringLiteral("kept.qvxml"));
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  // The progress cancels at the second row: no exception, no new file, the part ended.
  struct TCancelling : IProgressService {
    int Open(const QString&, qint64, qint64, bool) override { return 1; }
    bool IsShown(int) override { return true; }
    bool Update(int, qint64 APosition, qint64, const QString&) override { return APosition < 2; }
    void Close(int) override { ++Closed; }
    int Closed = 0;
  };
  auto progress = std::make_unique<TCancelling>();
  TCancelling* cancelling = progress.get();
  FMain->SetProgress(std::move(progress));
  QString error;
  EXPECT_FALSE(TDataImportPlugin().ExportQVXML(file, {QStringLiteral("nwm_payout"), QStringLiteral("nwm_contract")}, error));
  EXPECT_EQ(error, QString()) << "a cancel has no text";
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old"));
  EXPECT_EQ(cancelling->Closed, 2) << "each part's progress ended";
  EXPECT_TRUE(TQVXMLExportContext::OpenParts().isEmpty());

  // A failing part: its error names the file and the part.
  EXPECT_FALSE(TDataImportPlugin().ExportQVXML(file, {QStringLiteral("nwm_contract")}, error,
                                               {{QStringLiteral("{EXPORTDBIDLIST}"), QStringLiteral("1,x")}}));
  EXPECT_EQ(error, file + QStringLiteral(": part 'nwm_contract': 'x' in the export's id list is no id"));
  EXPECT_TRUE(TQVXMLExportContext::OpenParts().isEmpty());
}

}  // namespace
