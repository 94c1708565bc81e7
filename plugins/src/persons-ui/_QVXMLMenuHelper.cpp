/*
 * Builds the QVXML import and export menu entries and runs them when they are clicked. Each entry
 * is a QAction whose triggered signal calls Execute. Execute either fires the entry's event at
 * once, or first asks the host's file choice service for a data file, in save mode for exports and
 * open mode for imports. CreateMXCExportMenus loads the definitions from DefinitionFolder and
 * appends the plain entries first, then the definitions' entries, each carrying the caller's
 * event.
 */
#include "_QVXMLMenuHelper.h"

#include "host/framework/MainInterface.h"
#include "host/rtl/Format.h"
#include "host/ui/ITranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>

TMXCExecuteMenuItem::TMXCExecuteMenuItem(QObject* AOwner) : QAction(AOwner)
{
  // Connected in the constructor, so any entry, however it was filled, runs Execute on a click;
  // triggered's checked argument is dropped.
  connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void TMXCExecuteMenuItem::Assign(const TMXCExecuteMenuItem& ASource)
{
  setText(ASource.text());
  FMXCFileName = ASource.FMXCFileName;
  FDestFileExt = ASource.FDestFileExt;
  FAskForDataFile = ASource.FAskForDataFile;
  FOnExecute = ASource.FOnExecute;
  FDialogCaption = ASource.FDialogCaption;
  FMXCType = ASource.FMXCType;
  FPartName = ASource.FPartName;
}

QString TMXCExecuteMenuItem::DialogTitle() const
{
  // Without a caption format the title is the extension, a dash and the caption, e.g. ".qvxml - "
  // followed by the entry text. Otherwise the format gets the caption as its first argument and
  // the extension as its second, using invariant settings.
  if (FDialogCaption.isEmpty())
    return QStringLiteral("%1 - %2").arg(FDestFileExt, text());
  return Format(FDialogCaption, {text(), FDestFileExt}, TFormatSettings::Invariant());
}

void TMXCExecuteMenuItem::Execute()
{
  // An entry that needs no data file fires its event with an empty file name; with no event set, a
  // click does nothing.
  if (!FAskForDataFile) {
    if (FOnExecute)
      FOnExecute(this, QString());
    return;
  }
  IMainInterface* main = HostMainInterface();
  IFileChoiceService* files = main ? main->FileChoice() : nullptr;
  QString fileName;
  // For ".qvxml" the filter is ".qvxml-File (*.qvxml)|*.qvxml": the description and pattern are
  // joined by a bar.
  const QString filter = FDestFileExt + QStringLiteral("-File (*") + FDestFileExt + QStringLiteral(")|*") + FDestFileExt;
  // A missing host or file service, or a dialog left without a file, ends here without firing the
  // event.
  if (!files || !files->ChooseFile(FMXCType == xicltExport ? fckSave : fckOpen, DialogTitle(), filter,
                                   QStringLiteral("*") + FDestFileExt, fileName))
    return;
  if (FOnExecute)
    FOnExecute(this, fileName);
}

QString TQVXMLExportMenuHelper::DefinitionFolder()
{
  IMainInterface* main = HostMainInterface();
  // The host's program folder is used when it is non-empty, else the executable's folder; the
  // result is an absolute path.
  const QString program = main && !main->ProgramFolder().isEmpty() ? main->ProgramFolder() : QCoreApplication::applicationDirPath();
  return QDir(program).absoluteFilePath(QStringLiteral("qvxml"));
}

void TQVXMLExportMenuHelper::CreateMXCExportMenus(QMenu* ARoot, const QString& AMXCIdentifier,
                                                  const TMXCExecuteEvent& AMXCExecuteEvent,
                                                  TXMLImportCollectionLoadTypeSet ALoadTypeSet, ITranslator* ATranslator)
{
  TXMLImportCollection collection(AMXCIdentifier);
  collection.LoadAdditionalImports(DefinitionFolder(), ALoadTypeSet);
  // Without a translator the key itself becomes the caption.
  const auto caption = [ATranslator](const char* AKey) {
    const QString key = QLatin1String(AKey);
    return ATranslator ? ATranslator->Translate(key) : key;
  };
  // ARoot owns each new entry; the entry gets its type and the caller's event, and the calling
  // loop sets its file fields.
  const auto add = [&](const QString& ACaption, TXMLImportCollectionLoadType AType) {
    auto* item = new TMXCExecuteMenuItem(ARoot);
    item->setText(ACaption);
    item->FMXCType = AType;
    item->FOnExecute = AMXCExecuteEvent;
    ARoot->addAction(item);
    return item;
  };
  // The plain entries come first, import before export and only for types in ALoadTypeSet; each
  // asks for a ".qvxml" file and has no definition file name.
  for (const TXMLImportCollectionLoadType type : {xicltImport, xicltExport})
    if (HasLoadType(ALoadTypeSet, type)) {
      TMXCExecuteMenuItem* item = add(caption(type == xicltImport ? "MNU_ImportQVXML" : "MNU_ExportQVXML"), type);
      item->FDestFileExt = QStringLiteral(".qvxml");
      item->FAskForDataFile = true;
    }
  for (const TDataImportDefinition& definition : collection.Items())
    for (const TXMLImportCollectionLoadType type : {xicltImport, xicltExport}) {
      // An entry needs its type in ALoadTypeSet and the definition's matching allow flag, so a
      // definition allowed both ways under both types gives two entries, import first.
      if (!HasLoadType(ALoadTypeSet, type) || !(type == xicltImport ? definition.AllowImport : definition.AllowExport))
        continue;
      TMXCExecuteMenuItem* item = add(definition.Caption, type);
      item->FMXCFileName = definition.FileName;
      item->FDestFileExt = definition.DataFileExt;
      item->FAskForDataFile = definition.AskForFile;
      item->FPartName = definition.PartName;
    }
}
