#include "src/components/CustomFilesDataSet.h"

#include "host/dataset/FileNameList.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

TCustomFilesDataSet::TCustomFilesDataSet(const QString& AName) : TMemDataSet(AName) {}

TCustomFilesDataSet::~TCustomFilesDataSet() = default;

void TCustomFilesDataSet::SetVirtualTableName(const QString& AValue)
{
  FVirtualTableName = AValue;
  DefineVirtualTableFields();
}

void TCustomFilesDataSet::SetSingleFile(const QString& AValue)
{
  FSingleFileContent.reset();
  if (HasVirtualTable() && IsFileNameList(AValue)) {
    FFileList = FileNameListLines(AValue);
    return;
  }
  FSingleFile = AValue;
  if (FSingleFile.isEmpty())
    return;
  std::unique_ptr<TFilesContent> content = CreateContent();
  if (!content)
    return;
  LoadContentFromFile(FSingleFile, content.get());
  FSingleFileContent = std::move(content);
  if (!HasVirtualTable()) {
    ClearFields();
    CreateFieldsFromContent(FSingleFileContent.get());
  }
}

void TCustomFilesDataSet::ImportFileContentToDataSet(const QString& AFileName)
{
  std::unique_ptr<TFilesContent> content = CreateContent();
  if (!content)
    return;
  LoadContentFromFile(AFileName, content.get());
  ImportContent(content.get());
}

void TCustomFilesDataSet::LoadSingeFileContentFromStream(QIODevice* AStream)
{
  FSingleFileContent.reset();
  FSingleFile.clear();
  std::unique_ptr<TFilesContent> content = CreateContent();
  if (!content)
    return;
  LoadContentFromStream(AStream, content.get());
  FSingleFileContent = std::move(content);
  ClearFields();
  CreateFieldsFromContent(FSingleFileContent.get());
}

void TCustomFilesDataSet::CreateFieldsFromFile(const QString& AFileName)
{
  std::unique_ptr<TFilesContent> content = CreateContent();
  if (!content)
    return;
  LoadContentFromFile(AFileName, content.get());
  CreateFieldsFromContent(content.get());
}

void TCustomFilesDataSet::CreateFieldsFromContent(TFilesContent*)
{
  if (!FRAWContentFieldName.isEmpty())
    AddField(FRAWContentFieldName, ftBlob);
}

void TCustomFilesDataSet::ImportContent(TFilesContent* AContent)
{
  if (FRAWContentFieldName.isEmpty())
    return;
  if (TField* field = FindField(FRAWContentFieldName))
    StoreRawContent(AContent, field);
}

void TCustomFilesDataSet::LoadData()
{
  if (!Active()) {
    Open();  // opening loads the content (DoAfterOpen)
    return;
  }
  LoadContent();
}

void TCustomFilesDataSet::SetFileByFile(bool AValue)
{
  if (Active())
    DataSetError(QStringLiteral("reading file by file is set while the dataset is closed"));
  FFileByFile = AValue;
}

void TCustomFilesDataSet::DoAfterOpen()
{
  LoadContent();
  First();
  TMemDataSet::DoAfterOpen();
}

void TCustomFilesDataSet::DoAfterClose()
{
  FSources.clear();
  FFileRecords.clear();
  FFilesRead = 0;
  TMemDataSet::DoAfterClose();
}

void TCustomFilesDataSet::PostPendingRecord()
{
  if (IsEditing())
    Post();
}

// The files are listed first (the folder search among them), then read in that order.
void TCustomFilesDataSet::LoadContent()
{
  CollectSources();
  FFilesRead = 0;
  FFileRecords.clear();  // an open dataset read again names its new files only
  if (FFileByFile)
    return;  // ReadNextFile reads them
  while (FFilesRead < FileCount())
    ReadSource(FFilesRead++);
}

bool TCustomFilesDataSet::ReadNextFile()
{
  if (!Active())
    return false;
  DropFileRows();
  FFileRecords.clear();
  if (FFilesRead >= FileCount())
    return false;
  ReadSource(FFilesRead++);
  First();
  return true;
}

QString TCustomFilesDataSet::CurrentFileName() const
{
  const int record = RecNo();
  QString name;
  for (const auto& [first, source] : FFileRecords)
    if (first <= record)
      name = FSources[source].FileName;
  return record > 0 ? name : QString();
}

// Files named as the input are read alone; without any, the search folder's. Each real file is read once,
// however many names (links) lead to it.
void TCustomFilesDataSet::CollectSources()
{
  FSources.clear();
  FSourceFiles.clear();
  if (FImportSingleFile && FSingleFileContent)
    AddSource({true, FSingleFile});
  for (const QString& fileName : std::as_const(FFileList))
    AddSource({false, fileName});
  if (!FSearchPath.isEmpty() && FSources.empty() && FSingleFile.isEmpty() && FFileList.isEmpty()) {
    const QString root = QFileInfo(FSearchPath).canonicalFilePath();
    if (!root.isEmpty())
      SearchFolder(FSearchPath, root);
  }
}

void TCustomFilesDataSet::AddSource(const TSource& ASource)
{
  // A named pipe has no canonical file to compare; it is read as named.
  const QString real = QFileInfo(ASource.FileName).canonicalFilePath();
  if (!real.isEmpty() && QFileInfo(real).isFile() && !FSourceFiles.insert(real).second)
    return;
  FSources.push_back(ASource);
}

void TCustomFilesDataSet::ReadSource(int AIndex)
{
  const TSource& source = FSources[AIndex];
  FFileRecords.emplace_back(RecordCount() + 1, AIndex);
  if (source.SingleContent)
    ImportContent(FSingleFileContent.get());
  else
    ImportFileContentToDataSet(source.FileName);
  PostPendingRecord();
}

namespace {

// A regular file, reached directly or through links that end inside the searched folder: FIFOs, sockets
// and devices would block or never end, and a link must not reach files outside what was configured.
bool IsSearchableFile(const QFileInfo& AFile, const QString& ARoot)
{
  struct stat status {};
  if (::stat(QFile::encodeName(AFile.absoluteFilePath()).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  if (!AFile.isSymLink())
    return true;
  const QString target = AFile.canonicalFilePath();
  return target.startsWith(ARoot.endsWith(QLatin1Char('/')) ? ARoot : ARoot + QLatin1Char('/'));
}

}  // namespace

// Depth first, each folder's entries in name order; a folder reached through a symbolic link is not
// entered, so a link back to a parent never makes the search loop. ARoot is the canonical search folder.
void TCustomFilesDataSet::SearchFolder(const QString& APath, const QString& ARoot)
{
  const QDir dir(APath);
  const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
  const QFileInfoList files =
    dir.entryInfoList({FFileMask}, QDir::Files | QDir::Hidden | QDir::System, order);
  for (const QFileInfo& file : files)
    if (IsSearchableFile(file, ARoot))
      AddSource({false, file.absoluteFilePath()});
  if (FSearchRecursive) {
    const QFileInfoList folders =
      dir.entryInfoList({FDirectoryMask}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, order);
    for (const QFileInfo& folder : folders)
      if (!folder.isSymLink())
        SearchFolder(folder.absoluteFilePath(), ARoot);
  }
}
