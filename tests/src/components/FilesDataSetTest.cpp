// File-set datasets: the single file, a list of files, and the folder search with its masks and order; each
// real file read once.
#include "QVXMLTestSupport.h"

#include "host/qvxml/MemIniFile.h"
#include "src/components/_CustomFileDatasetImportPreProcessor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Counts the contents alive, and the most alive at once while rows are made.
class TNameContent : public TFilesContent {
public:
  // Rises in each constructor and falls in each destructor, so it is back at 0 only once every
  // content made for a load is gone.
  static inline int Alive = 0;
  // The peak of Alive seen in ImportContent; a test sets it to 0 before opening and expects 1 when
  // contents are made and dropped one at a time.
  static inline int MostAlive = 0;
  TNameContent() { ++Alive; }
  ~TNameContent() override { --Alive; }
  QString Name;
};

// One row per file: the file's name relative to the folder the test made.
class TNameFilesDataSet : public TCustomFilesDataSet {
public:
  // Set by the fixture to the temporary folder, so the rows hold short relative names that the
  // tests can spell out.
  static QString Root;
  static std::unique_ptr<TCustomFilesDataSet> Create() { return std::make_unique<TNameFilesDataSet>(); }

protected:
  void DefineVirtualTableFields() override { AddField(QStringLiteral("name"), ftString, 200); }
  std::unique_ptr<TFilesContent> CreateContent() override { return std::make_unique<TNameContent>(); }
  void LoadContentFromFile(const QString& AFileName, TFilesContent* AContent) override
  {
    // For example Root/sub1/deep/e.xml becomes "sub1/deep/e.xml".
    static_cast<TNameContent*>(AContent)->Name = QDir(Root).relativeFilePath(AFileName);
  }
  void ImportContent(TFilesContent* AContent) override
  {
    // Taken while a file's content is being turned into a row, when any earlier file's content
    // should already be gone.
    TNameContent::MostAlive = std::max(TNameContent::MostAlive, TNameContent::Alive);
    Append();
    FieldByName(QStringLiteral("name"))->SetAsString(static_cast<TNameContent*>(AContent)->Name);
    Post();
  }
};
QString TNameFilesDataSet::Root;

class TNameFilesPreProcessor : public TCustomFileDatasetImportPreProcessor {
public:
  std::unique_ptr<TMemDataSet> Table(const QString& AConfig, const QString& APrefix, const QString& AInFile)
  {
    // Each call replaces the configuration, parsed from the test's text with invariant format
    // settings, so each table sees only its own case.
    FConfig = std::make_unique<TMemIniFile>(TMemIniFile::FromText(AConfig, TFormatSettings::Invariant()));
    // The table is named "files", so with APrefix "files_" its own [files_Files] section is read
    // before [Files]; a non-empty AInFile names one file or a newline-separated list.
    return CreateDataSet(QStringLiteral("files"), QString(), nullptr, APrefix, xpfImport, TFieldSplitting(), {}, AInFile);
  }

protected:
  // Makes every dataset the base class creates a TNameFilesDataSet.
  TFilesDataSetClass GetFilesDataSetClass() override { return &TNameFilesDataSet::Create; }
};

class FilesDataSet : public ::testing::Test {
protected:
  FilesDataSet()
  {
    // Root and the host's folder both point at the temporary folder; the cases' SearchPath=$APP$
    // are expected to list exactly this folder.
    TNameFilesDataSet::Root = Dir.path();
    Main->Folder = Dir.path();
    SetHostMainInterface(Main.get());
    // The top-level names differ in case, a .txt and an .igb lie beside the .xml files, and
    // sub1/deep gives a second level for the recursion and folder-mask cases.
    for (const char* file : {"b.xml", "A.XML", "c.txt", "sub1/c.xml", "sub1/skip.txt", "Sub0/d.xml", "sub1/deep/e.xml",
                             "other/x.igb"})
      Touch(QString::fromLatin1(file));
    // A link back to the searched folder: following it would never end.
    QFile::link(Dir.path(), Dir.filePath(QStringLiteral("sub1/loop")));
  }
  // Runs before the members are destroyed, so the host interface is cleared while Main still
  // exists.
  ~FilesDataSet() override { SetHostMainInterface(nullptr); }

  void Touch(const QString& AName)
  {
    // Creates the parent folders first, so names such as "sub1/deep/e.xml" can be opened for
    // writing.
    QDir(Dir.path()).mkpath(QFileInfo(Dir.filePath(AName)).path());
    QFile file(Dir.filePath(AName));
    // Opening for writing leaves an empty file; a failed ASSERT returns only from Touch, and the
    // test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  static QStringList Rows(TMemDataSet* ADataSet)
  {
    QStringList rows;
    // Collects the names in the dataset's row order, which the tests compare exactly.
    for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next())
      rows << ADataSet->FieldByName(QStringLiteral("name"))->AsString();
    return rows;
  }

  QTemporaryDir Dir;
  IntfPtr<TTestMainInterface> Main{NewInterfaced<TTestMainInterface>()};
  IntfPtr<TNameFilesPreProcessor> Processor{NewInterfaced<TNameFilesPreProcessor>()};
};

TEST_F(FilesDataSet, FolderSearchInNameOrderWithoutFollowingLinks)
{
  // The expected order ignores case and puts a folder's files before its subfolders: A.XML, b.xml,
  // then Sub0 and sub1. The mask matches A.XML, so it ignores case too; DirectoryMask=s* admits
  // Sub0 and sub1 but not sub1/deep; the link sub1/loop adds nothing; a missing folder gives no
  // rows.
  struct {
    const char* Config;
    const char* Prefix;
    QStringList Rows;
  } cases[] = {
    {"[Files]\nSearchPath=$APP$\nFileMask=*.xml\n", "",
     {"A.XML", "b.xml", "Sub0/d.xml", "sub1/c.xml", "sub1/deep/e.xml"}},
    {"[Files]\nSearchPath=$APP$\nFileMask=*.xml\nRecursive=0\n", "", {"A.XML", "b.xml"}},
    {"[Files]\nSearchPath=$APP$\nFileMask=*.xml\nDirectoryMask=s*\n", "", {"A.XML", "b.xml", "Sub0/d.xml", "sub1/c.xml"}},
    // A table's own section over the global one.
    {"[Files]\nSearchPath=$APP$\nFileMask=*.xml\n[files_Files]\nFileMask=*.IGB\n", "files_", {"other/x.igb"}},
    {"[Files]\nSearchPath=$APP$missing\n", "", {}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TMemDataSet> dataset =
      Processor->Table(QString::fromLatin1(c.Config), QString::fromLatin1(c.Prefix), QString());
    dataset->Open();
    EXPECT_EQ(Rows(dataset.get()), c.Rows) << c.Config;
  }
}

TEST_F(FilesDataSet, InputReferenceIsASingleFileOrAList)
{
  // An input that names one file yields one row, even with no configuration at all.
  std::unique_ptr<TMemDataSet> single = Processor->Table(QString(), QString(), Dir.filePath(QStringLiteral("b.xml")));
  single->Open();
  EXPECT_EQ(Rows(single.get()), QStringList({"b.xml"}));
  // The list mixes "\r\n" and "\n", holds an empty line and ends with a newline; the expected rows
  // show that blank lines are skipped, the list's order is kept (c.txt before A.XML) and no mask
  // applies.
  const QString list = Dir.filePath(QStringLiteral("c.txt")) + QStringLiteral("\r\n\n") + Dir.filePath(QStringLiteral("A.XML")) + "\n";
  std::unique_ptr<TMemDataSet> files = Processor->Table(QString(), QString(), list);
  // With more than one name, the input is a list and not a single file.
  EXPECT_EQ(static_cast<TCustomFilesDataSet*>(files.get())->SingleFile(), QString());
  files->Open();
  EXPECT_EQ(Rows(files.get()), QStringList({"c.txt", "A.XML"}));
  // Closing empties the rows; opening again reads every file again.
  files->Close();
  files->Open();
  EXPECT_EQ(Rows(files.get()), QStringList({"c.txt", "A.XML"}));
}

// Each real file is read once however many names lead to it, and a named input is read alone even when a
// search folder is configured.
TEST_F(FilesDataSet, EachRealFileIsReadOnceAndANamedInputAlone)
{
  // a-link.xml points at b.xml, and both match *.xml.
  ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("b.xml")), Dir.filePath(QStringLiteral("a-link.xml"))));
  const QString search = QStringLiteral("[Files]\nSearchPath=$APP$\nFileMask=*.xml\nRecursive=0\n");
  struct {
    const char* Case;
    QString InFile;
    QStringList Rows;
  } cases[] = {
    {"a link in the folder to a file in it", QString(), {"a-link.xml", "A.XML"}},
    {"a named file, the folder left alone", Dir.filePath(QStringLiteral("sub1/c.xml")), {"sub1/c.xml"}},
    {"a list naming one file twice, once through a link", Dir.filePath(QStringLiteral("b.xml")) + "\n" + Dir.filePath(QStringLiteral("a-link.xml")) + "\n",
     {"b.xml"}},
  };
  // In the first case a-link.xml sorts before A.XML ('-' comes before '.'), so b.xml's real file
  // has already been read when b.xml comes up, and it gives no row.
  for (const auto& c : cases) {
    std::unique_ptr<TMemDataSet> dataset = Processor->Table(search, QString(), c.InFile);
    dataset->Open();
    EXPECT_EQ(Rows(dataset.get()), c.Rows) << c.Case;
  }
}

TEST_F(FilesDataSet, ReopeningSearchesAgain)
{
  std::unique_ptr<TMemDataSet> dataset =
    Processor->Table(QStringLiteral("[Files]\nSearchPath=$APP$\nRecursive=0\nFileMask=*.xml\n"), QString(), QString());
  dataset->Open();
  // A.XML and b.xml, the only top-level .xml files.
  EXPECT_EQ(dataset->RecordCount(), 2);
  dataset->Close();
  // Made while the dataset is closed: the second Open searches the folder afresh and finds it.
  Touch(QStringLiteral("new.xml"));
  dataset->Open();
  EXPECT_EQ(Rows(dataset.get()), QStringList({"A.XML", "b.xml", "new.xml"}));
}

TEST_F(FilesDataSet, FilesAreReadOneAtATimeAndNotKept)
{
  const QString list = Dir.filePath(QStringLiteral("b.xml")) + "\n" + Dir.filePath(QStringLiteral("A.XML"));
  // Once with a recursive folder search, and once, with no configuration, over a list of two
  // files.
  for (const QString& config : {QStringLiteral("[Files]\nSearchPath=$APP$\nFileMask=*.xml\n"), QString()}) {
    std::unique_ptr<TMemDataSet> dataset = Processor->Table(config, QString(), config.isEmpty() ? list : QString());
    TNameContent::MostAlive = 0;
    dataset->Open();
    // At least two: the search finds five files and the list names two.
    EXPECT_GE(dataset->RecordCount(), 2) << qPrintable(config);
    EXPECT_EQ(TNameContent::MostAlive, 1) << qPrintable(config);
    EXPECT_EQ(TNameContent::Alive, 0) << qPrintable(config);
  }
}

// File by file: opening lists the files, each step holds one file's rows and says which file they are from.
TEST_F(FilesDataSet, FileByFileHoldsOneFileAtATime)
{
  std::unique_ptr<TMemDataSet> table =
    Processor->Table(QStringLiteral("[Files]\nSearchPath=$APP$\nRecursive=0\nFileMask=*.xml\n"), QString(), QString());
  auto* files = static_cast<TCustomFilesDataSet*>(table.get());
  // Allowed only while the dataset is closed, as the last check shows.
  files->SetFileByFile(true);
  files->Open();
  // Opening counts the files but loads no rows.
  EXPECT_EQ(files->FileCount(), 2);
  EXPECT_TRUE(files->IsEmpty());
  QStringList seen;
  // Each call replaces the rows with the next file's rows, and returns false after the last file.
  while (files->ReadNextFile()) {
    seen << Rows(files).join(QLatin1Char(',')) + QLatin1Char('@') + QFileInfo(files->CurrentFileName()).fileName();
    // FilesRead counts the files read so far: 1, then 2.
    EXPECT_EQ(files->FilesRead(), seen.size());
  }
  EXPECT_EQ(seen, QStringList({"A.XML@A.XML", "b.xml@b.xml"}));
  // Once past the last file, the rows are empty again.
  EXPECT_TRUE(files->IsEmpty());
  EXPECT_THROW(files->SetFileByFile(false), Exception);  // only while closed
}

}  // namespace
