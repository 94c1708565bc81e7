#include "src/components/CustomFilesDataSet.h"

#include "host/dataset/FileNameList.h"

#include <QDir>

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

void TCustomFilesDataSet::DoAfterOpen()
{
  LoadContent();
  First();
  TMemDataSet::DoAfterOpen();
}

void TCustomFilesDataSet::PostPendingRecord()
{
  if (IsEditing())
    Post();
}

void TCustomFilesDataSet::LoadContent()
{
  if (FImportSingleFile && FSingleFileContent)
    ImportContent(FSingleFileContent.get());
  for (const QString& fileName : std::as_const(FFileList))
    ImportFileContentToDataSet(fileName);
  PostPendingRecord();
  if (!FSearchPath.isEmpty())
    SearchFolder(FSearchPath);
}

// Depth first, each folder's entries in name order; a folder reached through a symbolic link is not
// entered, so a link back to a parent never makes the search loop.
void TCustomFilesDataSet::SearchFolder(const QString& APath)
{
  const QDir dir(APath);
  const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
  const QFileInfoList files =
    dir.entryInfoList({FFileMask}, QDir::Files | QDir::Hidden | QDir::System, order);
  for (const QFileInfo& file : files)
    ImportFileContentToDataSet(file.absoluteFilePath());
  if (FSearchRecursive) {
    const QFileInfoList folders =
      dir.entryInfoList({FDirectoryMask}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, order);
    for (const QFileInfo& folder : folders)
      if (!folder.isSymLink())
        SearchFolder(folder.absoluteFilePath());
  }
  PostPendingRecord();
}
