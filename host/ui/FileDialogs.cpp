#include "host/ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>

namespace {
// Icons and types of the files a dialog lists, from their names: a file's contents are never read.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& AInfo) const override {
    if (AInfo.isDir())
      return icon(AInfo.isRoot() ? Drive : Folder);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(AInfo, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(File)));
  }
  QString type(const QFileInfo& AInfo) const override {
    if (AInfo.isDir())
      return QFileIconProvider::type(AInfo);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(AInfo, QMimeDatabase::MatchExtension);
    return type.comment().isEmpty() ? type.name() : type.comment();
  }
};
}

void PrepareFileDialog(QFileDialog& ADialog)
{
  // One provider for every dialog: the dialogs' model reads it on its own thread until the dialog goes.
  static TNameOnlyIconProvider provider;
  ADialog.setOption(QFileDialog::DontUseNativeDialog);
  ADialog.setIconProvider(&provider);
}
