#pragma once
// A settings list and its parts, as the storno and booking splitter forms edit them: the parts follow the
// focused master row (filter and variable of the link field, so a new part takes it); a part needs a
// focused master. A master that a row elsewhere still names (a field whose look-up is the master's table,
// its own parts aside) is not deleted: the refusal says how many rows name it. Deleting one nobody names
// deletes its parts in the same transaction, so no part is left to book for a master that is gone.
#include <QString>
#include <functional>
#include <memory>

class TQVRecordSet;
class TScopedTransaction;

class TNWMMasterDetailSettings {
public:
  // ATexts answers the form's texts (IDS_NOMASTER, IDS_MASTERNAMED).
  TNWMMasterDetailSettings(const QString& AMasterSchema, const QString& ADetailSchema, const QString& ALinkField,
                           std::function<QString(const QString& AKey)> ATexts);
  ~TNWMMasterDetailSettings();

  TQVRecordSet& Master() const { return *FMaster; }
  TQVRecordSet& Detail() const { return *FDetail; }
  const QString& LinkField() const { return FLinkField; }

  // Reads the masters (again) and the parts of the focused one; the parts follow every move.
  void Open();
  void Close();
  // The focused master's id (-1: none).
  qint64 MasterID() const;
  // Reads the parts of the focused master (none focused: no part).
  void ShowDetails();
  // The rows of other tables that name the master AID.
  int NamingRowCount(qint64 AID) const;

private:
  void CheckDelete();
  void EndDelete(bool ADone);

  std::unique_ptr<TQVRecordSet> FMaster;
  std::unique_ptr<TQVRecordSet> FDetail;
  QString FLinkField;
  std::function<QString(const QString&)> FTexts;
  int FVariable = -1;
  std::unique_ptr<TScopedTransaction> FDeleting;
};
