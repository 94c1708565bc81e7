#pragma once
// QVXML import and export entries of the persons forms' pop-up menus: the plain entries and one per
// exchange definition of the program's "qvxml" folder. An entry asks for the data file when it needs
// one and then fires the form's event with the file name; what the event does is the form's business.
#include "host/dataimport/XMLImportCollection.h"

#include <QAction>

#include <functional>

class ITranslator;
class QMenu;
class TMXCExecuteMenuItem;

using TMXCExecuteEvent = std::function<void(TMXCExecuteMenuItem* Sender, const QString& AFileName)>;

class TMXCExecuteMenuItem : public QAction {
public:
  explicit TMXCExecuteMenuItem(QObject* AOwner);

  QString FMXCFileName;                 // the exchange definition; empty for the plain entries
  QString FDestFileExt;                 // with the dot
  bool FAskForDataFile = true;
  TMXCExecuteEvent FOnExecute;
  QString FDialogCaption;               // format of the dialog title (caption, extension); empty: the default
  TXMLImportCollectionLoadType FMXCType = xicltImport;
  QString FPartName;

  // Copies the caption and every field of ASource.
  void Assign(const TMXCExecuteMenuItem& ASource);
  // What a click does: asks for the file when needed, then fires the event.
  void Execute();
  // The file dialog's title.
  QString DialogTitle() const;
};

class TQVXMLExportMenuHelper {
public:
  // Appends the entries to ARoot (which owns them): the plain import and/or export entry, then, per
  // definition of the collection AMXCIdentifier in the program's "qvxml" folder, its import entry and
  // then its export entry, as ALoadTypeSet and the definition allow.
  static void CreateMXCExportMenus(QMenu* ARoot, const QString& AMXCIdentifier, const TMXCExecuteEvent& AMXCExecuteEvent,
                                   TXMLImportCollectionLoadTypeSet ALoadTypeSet, ITranslator* ATranslator);
  // The program folder's "qvxml" folder (the host's program folder, else the executable's).
  static QString DefinitionFolder();
};
