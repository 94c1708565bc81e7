#pragma once
// The documents of a record: the files of its folder of record documents (TDocAdminPlugin), subfolders
// expandable, or a text when there are none. A double click opens a file through the host's file-open
// service (host/framework/FileOpen.h); only files inside the folder shown are opened.
#include "host/ui/UiExport.h"

#include <QWidget>

class QFileSystemModel;
class QLabel;
class QStackedWidget;
class QTreeView;

class NWM_UI_EXPORT TQVRessourceViewer : public QWidget {
  Q_OBJECT
public:
  explicit TQVRessourceViewer(QWidget* AParent = nullptr);

  // The documents of row AID of ASchema ("@table:X" or a table name); an id below 1 shows none.
  void LoadResources(const QString& ASchema, qint64 AID);
  // The documents of AFolder ("" none).
  void SetFolder(const QString& AFolder);
  const QString& Folder() const { return FFolder; }
  // What shows without documents ("" the client's own text).
  void SetEmptyText(const QString& AText);
  // Whether the folder holds anything (else the text shows).
  bool HasResources() const;
  // Opens AFileName (absolute or relative to the folder) through the host. Raises, opening nothing, for a
  // file outside the folder, a file that is not there or one the host could not open.
  void OpenResource(const QString& AFileName);

  QTreeView* View() const { return FView; }
  QFileSystemModel* Model() const { return FFiles; }
  QLabel* EmptyLabel() const { return FEmpty; }

private:
  void ShowEmptyText();

  QString FFolder;
  QString FEmptyText;
  QStackedWidget* FPages;
  QLabel* FEmpty;
  QTreeView* FView;
  QFileSystemModel* FFiles;
};
