#pragma once
// Rows that a form computes itself (no record set): a row count, columns by tag, a value per row and
// column, a value set by the user; changes are told before and after by signals, so a grid model over it
// (TQVDataSourceModel) keeps its views right.
#include "host/framework/FrameworkExport.h"

#include <QList>
#include <QObject>
#include <QVariant>

class NWM_FRAMEWORK_EXPORT TCustomDataSource : public QObject {
  Q_OBJECT
public:
  explicit TCustomDataSource(QObject* AParent = nullptr) : QObject(AParent) {}

  virtual int RowCount() const = 0;
  // The columns, by tag, in display order.
  virtual QList<int> ColumnTags() const = 0;
  virtual QString ColumnCaption(int ATag) const = 0;
  // Null: no value (an empty cell).
  virtual QVariant Value(int ARow, int ATag) const = 0;
  virtual bool IsEditable(int ARow, int ATag) const;
  // The cell as the source shows it (its own formats); false: the grid formats the value itself. The
  // base has none.
  virtual bool DisplayText(int ARow, int ATag, QString& AText) const;
  // The cell's hint (its tool tip); empty: none. The base has none.
  virtual QString Hint(int ARow, int ATag) const;
  // Stores a value the user entered; raises Exception with the reason when it is refused. The base
  // refuses every value.
  virtual void SetValue(int ARow, int ATag, const QVariant& AValue);

Q_SIGNALS:
  void RowsAboutToBeInserted(int AFirst, int ALast);
  void RowsInserted(int AFirst, int ALast);
  void RowsAboutToBeRemoved(int AFirst, int ALast);
  void RowsRemoved(int AFirst, int ALast);
  void AboutToReset();
  void ResetDone();
  void ValueChanged(int ARow, int ATag);
  void CaptionsChanged();

protected:
  // Subclasses change their rows between these pairs.
  void BeginInsertRows(int AFirst, int ALast) { Q_EMIT RowsAboutToBeInserted(AFirst, ALast); }
  void EndInsertRows(int AFirst, int ALast) { Q_EMIT RowsInserted(AFirst, ALast); }
  void BeginRemoveRows(int AFirst, int ALast) { Q_EMIT RowsAboutToBeRemoved(AFirst, ALast); }
  void EndRemoveRows(int AFirst, int ALast) { Q_EMIT RowsRemoved(AFirst, ALast); }
  void BeginReset() { Q_EMIT AboutToReset(); }
  void EndReset() { Q_EMIT ResetDone(); }
};
