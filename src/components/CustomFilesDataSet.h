#pragma once
// An in-memory dataset filled, when it opens, from a set of files: a single file, a list of files, or
// the files a folder search finds (file and folder masks without regard to case, optionally in
// sub-folders, each folder's entries in name order, symbolic links to folders not followed, regular
// files only, a link to a file only when it stays inside the searched folder). A descendant says what
// a file's content is and how it becomes rows. Files are read one at a time and each content is freed
// once its rows are made, so rows must not refer to it. Read file by file, the dataset holds the rows of
// one file at a time, so that a run that writes them as they are read keeps its memory flat.
#include "host/dataset/MemDataSet.h"
#include "host/dataset/XMLDocument.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

class QIODevice;

// The loaded content of one file; what it holds is the descendant's.
class TFilesContent {
public:
  virtual ~TFilesContent() = default;
};

class TCustomFilesDataSet : public TMemDataSet {
public:
  explicit TCustomFilesDataSet(const QString& AName = {});
  ~TCustomFilesDataSet() override;

  const QString& SearchPath() const { return FSearchPath; }
  void SetSearchPath(const QString& AValue) { FSearchPath = AValue; }
  bool SearchRecursive() const { return FSearchRecursive; }
  void SetSearchRecursive(bool AValue) { FSearchRecursive = AValue; }
  const QString& FileMask() const { return FFileMask; }
  void SetFileMask(const QString& AValue) { FFileMask = AValue; }
  const QString& DirectoryMask() const { return FDirectoryMask; }
  void SetDirectoryMask(const QString& AValue) { FDirectoryMask = AValue; }
  const QString& SingleFile() const { return FSingleFile; }
  // A list of file names (the host's file-list test) becomes the file list when the dataset stands for a
  // virtual table; any other text is the single file, parsed now.
  void SetSingleFile(const QString& AValue);
  bool ImportSingleFile() const { return FImportSingleFile; }
  void SetImportSingleFile(bool AValue) { FImportSingleFile = AValue; }
  const QString& VirtualTableName() const { return FVirtualTableName; }
  void SetVirtualTableName(const QString& AValue);
  const QStringList& FileList() const { return FFileList; }
  void SetFileList(const QStringList& AValue) { FFileList = AValue; }

  void AddFloatField(const QString& AName) { AddField(AName, ftFloat); }
  void AddIntegerField(const QString& AName) { AddField(AName, ftInteger); }
  void AddMemoField(const QString& AName) { AddField(AName, ftMemo); }
  void AddDateField(const QString& AName) { AddField(AName, ftDate); }
  void AddStringField(const QString& AName, int ASize) { AddField(AName, ftString, ASize); }

  // Limits of one file (size, and elements where the content is XML); set before the files are named.
  const TXMLDocumentLimits& Limits() const { return FLimits; }
  void SetLimits(const TXMLDocumentLimits& AValue) { FLimits = AValue; }
  // Asked while a read waits for data (a named pipe); raises to cancel the read.
  void SetCancelCheck(std::function<void()> AValue) { FCancelCheck = std::move(AValue); }

  // File by file (set while closed): opening lists the files and reads none, each ReadNextFile replaces
  // the rows by those of the next file. RecordCount is then the current file's.
  bool FileByFile() const { return FFileByFile; }
  void SetFileByFile(bool AValue);
  // The files of the open dataset, and how many of them are read.
  int FileCount() const { return int(FSources.size()); }
  int FilesRead() const { return FFilesRead; }
  // False when every file is read; the rows are then empty.
  bool ReadNextFile();
  // The file the current record was read from; empty without one.
  QString CurrentFileName() const;
  // Where in its file the current record stands ("file:line"), for the import to name a refused item;
  // empty where the dataset does not know.
  virtual QString CurrentRecordPlace() const { return {}; }

  // A new content, loaded from the file, imported and freed.
  void ImportFileContentToDataSet(const QString& AFileName);
  // Replaces the single file by content read from AStream and defines the fields from it.
  void LoadSingeFileContentFromStream(QIODevice* AStream);
  void CreateFieldsFromFile(const QString& AFileName);
  // Opens the dataset when it is closed; an open dataset loads its content again.
  void LoadData();

protected:
  virtual bool HasVirtualTable() const { return !FVirtualTableName.isEmpty(); }
  virtual void LoadContent();
  virtual void DefineVirtualTableFields() {}
  virtual std::unique_ptr<TFilesContent> CreateContent() { return nullptr; }
  virtual void LoadContentFromFile(const QString& AFileName, TFilesContent* AContent) {}
  virtual void LoadContentFromStream(QIODevice* AStream, TFilesContent* AContent) {}
  virtual void CreateFieldsFromContent(TFilesContent* AContent);
  virtual void ImportContent(TFilesContent* AContent);
  virtual void StoreRawContent(TFilesContent* AContent, TField* AField) {}

  void DoAfterOpen() override;
  void DoAfterClose() override;
  // The rows of one file are dropped before the next file is read (file by file).
  virtual void DropFileRows() { EmptyDataSet(); }

  QString FSearchPath;
  bool FSearchRecursive = false;
  QString FFileMask;
  QString FDirectoryMask = QStringLiteral("*");
  QString FSingleFile;
  std::unique_ptr<TFilesContent> FSingleFileContent;
  bool FImportSingleFile = true;
  QString FVirtualTableName;
  QString FRAWContentFieldName = QStringLiteral("raw_binary_filecontent");
  QStringList FFileList;
  TXMLDocumentLimits FLimits;
  std::function<void()> FCancelCheck;

private:
  // What one file of the run is: the single file's content loaded already, or a file to read.
  struct TSource {
    bool SingleContent;
    QString FileName;
  };
  void CollectSources();
  void AddSource(const TSource& ASource);
  void ReadSource(int AIndex);
  void SearchFolder(const QString& APath, const QString& ARoot);
  void PostPendingRecord();

  bool FFileByFile = false;
  std::vector<TSource> FSources;
  std::set<QString> FSourceFiles;  // the canonical names of the files listed
  std::vector<std::pair<int, int>> FFileRecords;  // the first record number of each source read, its index
  int FFilesRead = 0;
};
