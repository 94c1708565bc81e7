/*
 * Shows the files of one record's document folder as a tree, or a text label when there are none,
 * on two pages of a stacked widget. LoadResources resolves the folder through TDocAdminPlugin and
 * hands it to SetFolder. SetFolder picks the page from HasResources and roots the file model
 * there. A double click on a file passes its path to OpenResource. OpenResource resolves both the
 * folder and the file on disk, and opens the file through the host only when it lies inside the
 * folder.
 */
#include "host/ui/QVRessourceViewer.h"

#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/FileOpen.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/FormErrors.h"
#include "host/ui/UiTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

TQVRessourceViewer::TQVRessourceViewer(QWidget* AParent)
    : QWidget(AParent), FPages(new QStackedWidget(this)), FEmpty(new QLabel), FView(new QTreeView), FFiles(new QFileSystemModel(this)) {
  setObjectName(QStringLiteral("QVRessourceViewer"));
  FEmpty->setObjectName(QStringLiteral("lblNoResources"));
  FEmpty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  FEmpty->setWordWrap(true);
  ShowEmptyText();
  // The label is filled again on each language change, so the built-in text follows the user's
  // language while a text set by SetEmptyText stays as it is.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] { ShowEmptyText(); });
  FView->setObjectName(QStringLiteral("tvResources"));
  FFiles->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
  FFiles->setReadOnly(true);
  FView->setModel(FFiles);
  FView->setHeaderHidden(true);
  // Only the name column stays visible; size, type and date columns of the file model are hidden.
  for (int column = 1; column < FFiles->columnCount(); ++column) FView->setColumnHidden(column, true);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->setExpandsOnDoubleClick(true);
  FPages->addWidget(FEmpty);
  FPages->addWidget(FView);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPages);
  connect(FView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
    // A double click on a folder only expands it (setExpandsOnDoubleClick); only files reach
    // OpenResource.
    if (AIndex.isValid() && !FFiles->isDir(AIndex))
      RunShowingFormErrors([this, file = FFiles->filePath(AIndex)] { OpenResource(file); });
  });
}

void TQVRessourceViewer::LoadResources(const QString& ASchema, qint64 AID) {
  // Zero and negative ids lead to an empty folder, which shows the text page.
  if (AID < 1) {
    SetFolder(QString());
    return;
  }
  TDocAdminPlugin documents;
  documents.SetPathToRecordDocuments(ASchema, AID, QString(), false);
  SetFolder(documents.Path());
}

void TQVRessourceViewer::SetFolder(const QString& AFolder) {
  FFolder = AFolder;
  const bool any = HasResources();
  FPages->setCurrentWidget(any ? static_cast<QWidget*>(FView) : FEmpty);
  // The model is rooted only when there is something to show, so an empty or missing folder is
  // never watched.
  if (any) FView->setRootIndex(FFiles->setRootPath(FFolder));
}

void TQVRessourceViewer::SetEmptyText(const QString& AText) {
  FEmptyText = AText;
  ShowEmptyText();
}

void TQVRessourceViewer::ShowEmptyText() { FEmpty->setText(FEmptyText.isEmpty() ? UiText(QStringLiteral("NoDocuments")) : FEmptyText); }

bool TQVRessourceViewer::HasResources() const {
  // A folder that holds only "." and ".." counts as empty.
  return !FFolder.isEmpty() && QDir(FFolder).exists() && !QDir(FFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}

void TQVRessourceViewer::OpenResource(const QString& AFileName) {
  const QFileInfo file(QDir(FFolder).absoluteFilePath(AFileName));
  // Canonical paths resolve links and ".." and are empty for paths that do not exist, so a missing
  // folder or file fails the check below.
  const QString folder = FFolder.isEmpty() ? QString() : QFileInfo(FFolder).canonicalFilePath();
  const QString path = file.canonicalFilePath();
  // Inside the folder as the file system resolves it: no "..", no link leading out.
  if (folder.isEmpty() || path.isEmpty() || !file.isFile() || !path.startsWith(folder + QLatin1Char('/')))
    throw EQVUserMessageException(UiText(QStringLiteral("DocumentNotInFolder")).arg(AFileName));
  IMainInterface* main = HostMainInterface();
  if (!OpenFile(main ? main->FileChoice() : nullptr, path))
    throw EQVUserMessageException(UiText(QStringLiteral("DocumentNotOpened")).arg(file.fileName()));
}
