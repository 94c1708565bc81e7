#pragma once
// The main interface's editor of record sets (CVBNonModalRecordSet.h).
#include <QtGlobal>

#include <functional>

class QString;

class TCVBNonModalRecordSet;
struct TRecordSetActionPositionSender;

class IRecordEditorService {
public:
  virtual ~IRecordEditorService() = default;
  // Opens the editor on the record set's current row. Modal type 2: answers whether it was shown and
  // calls AOnClose(saved) when the window closes; other types: edits at once, calls AOnClose and answers
  // whether the row was saved.
  virtual bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int AModal,
                          const std::function<void(bool ASaved)>& AOnClose) = 0;
};


// The main interface's record search: the user finds a row of a table and chooses it.
class IRecordSearchService {
public:
  virtual ~IRecordSearchService() = default;
  // Shows the search for ATable under ACaption (the table's caption when empty), AID preset as the row
  // to start from. Answers true and writes the chosen row's id into AID; false (AID unchanged) when the
  // user cancels.
  virtual bool SearchRecord(const QString& ATable, const QString& ACaption, qint64& AID) = 0;
  // The same search in a dialog of a module: its window title ATitle, AText shown above the rows, ADialog
  // the dialog's identifier (its window's object name). By default the search above under the title.
  virtual bool SearchRecordIn(const QString& ATable, const QString& ATitle, const QString& AText, const QString& ADialog, qint64& AID) {
    Q_UNUSED(AText);
    Q_UNUSED(ADialog);
    return SearchRecord(ATable, ATitle, AID);
  }
};
