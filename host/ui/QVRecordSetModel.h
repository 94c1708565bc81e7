#pragma once
// Qt item models over the host's rows: TQVRecordSetModel over a record set (registered as one of its
// controls, so Qt's begin/end pairs follow the record set's notifications) and TQVDataSourceModel over a
// form's own rows (TCustomDataSource).
#include "host/ui/UiExport.h"

#include "host/data/QVRecordSetControl.h"
#include "host/rtl/Format.h"

#include "host/framework/FieldChoices.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <functional>

class TQVCustomRecordSet;
class TCustomDataSource;

// How a cell looks, as a form's OnCellStyle sets it: an invalid colour keeps the view's, an empty text the
// cell's own.
struct TQVCellStyle {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;  // a cell that opens something
  QColor Background;
  QColor TextColor;
  QString Text;
};

class NWM_UI_EXPORT TQVRecordSetModel : public QAbstractTableModel, private IQVRecordSetControl {
  Q_OBJECT
public:
  explicit TQVRecordSetModel(TQVCustomRecordSet* ARecordSet = nullptr, QObject* AParent = nullptr);
  ~TQVRecordSetModel() override;

  TQVCustomRecordSet* RecordSet() const { return FRecordSet; }
  void SetRecordSet(TQVCustomRecordSet* ARecordSet);
  // Numbers and dates are shown as these settings say (the host's, never the system locale's).
  void SetFormatSettings(const TFormatSettings& ASettings);
  const TFormatSettings& FormatSettings() const { return FFormat; }
  // The column's field index in the record set (columns are the record set's fields, in order).
  int FieldIndex(int AColumn) const { return AColumn; }
  // Header captions: the catalogue's caption (else the field name) through the translator when one is set;
  // LanguageChanged reads them again.
  std::function<QString(const QString& ASchema, const QString& AField, const QString& ACaption)> CaptionTranslator;
  // A caption of the form's own for a field's column (an empty one: the catalogue's again).
  void SetColumnCaption(const QString& AField, const QString& ACaption);
  void LanguageChanged();
  // A refused change or sort is shown through this (default: the host's message service), in the user's
  // words (FormErrors.h, the columns' captions naming the field).
  std::function<void(const QString& AMessage)> OnError;
  QString ErrorText(const std::exception& AError) const;
  // Shows a message as OnError does; ALater, or while errors are deferred: once the event is over.
  void ShowError(const QString& AMessage, bool ALater = false);
  // While a view commits a cell editor, errors wait until the commit is over (calls nest).
  void BeginDeferErrors() { ++FDeferErrors; }
  void EndDeferErrors() { --FDeferErrors; }
  // Whether the value of the last setData was refused before it reached the row (text that is no number
  // or date, a value the record set refused): a view keeps the editor open with the typed text then.
  bool ValueRefused() const { return FValueRefused; }
  // While held (a view commits an editor the focus left without the user confirming it), setData writes
  // the value into the row and leaves the row being edited: it is stored when the user confirms it (Enter
  // in one of its cells, "Speichern", leaving the row, Yes to a question) and dropped with a cancel.
  // Calls nest.
  void BeginHoldRow() { ++FHoldRow; }
  void EndHoldRow() { --FHoldRow; }
  // The row an edit held as above (-1: none): its next value confirmed stores it.
  int HeldRow() const { return FHeldRow; }
  // Rows are leaving the model (a new row cancelled, a row deleted): the view's current row moves with
  // them, which is no user leaving the row being edited.
  bool RemovingRows() const { return FRemoving; }
  // Asked for each cell shown: ARow the record number, AField the field index.
  std::function<void(TQVRecordSetModel* Sender, int ARow, int AField, TQVCellStyle& AStyle)> OnCellStyle;
  // A form's say on whether a cell takes input: AEditable is the model's own answer (settled or unwritable
  // rows, keys, row versions and read-only fields take none); the hook's answer replaces it.
  std::function<bool(int ARow, const QString& AField, bool AEditable)> OnCellEditable;
  // Tells the views that the cells' styles may have changed (a form's condition changed).
  void StylesChanged();
  // The only fields a user may edit in the grid (names, any case); empty: every writable field.
  QStringList EditFields;

  // Choices of a cell (FieldChoices.h): the column's own when the form gave it some, else the field's value
  // list or look-up for that row. A value list's or the column's own choice shows its text.
  void SetColumnChoices(const QString& AField, const QList<TFieldChoice>& AChoices);
  void ClearColumnChoices(const QString& AField);
  bool HasChoices(int AColumn) const;
  QList<TFieldChoice> Choices(int ARow, int AColumn) const;

  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole = Qt::EditRole) override;
  void sort(int AColumn, Qt::SortOrder AOrder = Qt::AscendingOrder) override;

Q_SIGNALS:
  // The record set's active row moved (a view follows it with its current row).
  void ActiveRowChanged(int ARow);
  // A post was refused by the record set's OnCheckRecord: the row stays being edited, AField (-1: none)
  // is the field to correct.
  void RecordRefused(int ARow, int AField);

private:
  void NotifyRecordSet(int ACode) override;
  void NotifyRecord(int ACode, int ARecNo) override;
  void NotifyFieldChanged(int ARecNo, int AFieldIndex) override;
  void NotifyReset(int ACode, bool ABefore) override;
  void NotifyRows(int ACode, int AFirst, int ALast, bool ABefore) override;
  QString DisplayValue(int ARow, int AField) const;

  TQVCellStyle CellStyle(int ARow, int AField) const;

  TQVCustomRecordSet* FRecordSet = nullptr;
  TFormatSettings FFormat = TFormatSettings::German();
  bool FResetting = false;
  bool FRemoving = false;
  int FDeferErrors = 0;
  bool FValueRefused = false;
  int FHoldRow = 0;
  int FHeldRow = -1;
  QHash<QString, QList<TFieldChoice>> FColumnChoices;  // lower-case field name
  QHash<QString, QString> FColumnCaptions;             // lower-case field name
  // The fields' value lists, read once per reset of the rows (and per switch of language).
  const QStringList& ValueList(int AField) const;
  mutable QHash<int, QStringList> FValueLists;
};

class NWM_UI_EXPORT TQVDataSourceModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TQVDataSourceModel(TCustomDataSource* ASource, QObject* AParent = nullptr);

  TCustomDataSource* Source() const { return FSource; }
  void SetFormatSettings(const TFormatSettings& ASettings);
  int ColumnTag(int AColumn) const;
  std::function<void(const QString& AMessage)> OnError;

  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole = Qt::EditRole) override;

private:
  TCustomDataSource* FSource;
  QList<int> FTags;
  TFormatSettings FFormat = TFormatSettings::German();
};

// The decimals an amount is shown with: two, and every further one the stored value has, up to ten and
// within the 15 significant digits a double holds, so that a double's noise (0.1 + 0.2) is not shown.
NWM_UI_EXPORT int AmountDecimals(double AValue);
// An amount with grouping and ADecimals decimals (-1: AmountDecimals of the value): "0,001", "1.234,50".
NWM_UI_EXPORT QString FormatAmount(double AValue, const TFormatSettings& ASettings, int ADecimals = -1);
// The text a grid shows for a value: numbers as FormatAmount shows them (integers without decimals),
// dates as the settings' short date, date-times with the time, Booleans as check marks elsewhere (empty
// text), Null as nothing.
NWM_UI_EXPORT QString FormatGridValue(const QVariant& AValue, const TFormatSettings& ASettings, bool ADateOnly = false);
// The text a grid shows for the field of a record set's row (RecordSet rows, not the model's own
// choices): what every window shows of a field, in the formats given.
NWM_UI_EXPORT QString RecordDisplayText(const TQVCustomRecordSet& ARows, int ARow, const QString& AField, const TFormatSettings& AFormat);
// The value an editor gets: Null an invalid QVariant, a date a QDate (no date: a null QDate), a date-time
// a QDateTime; other values as they are.
NWM_UI_EXPORT QVariant EditValue(const QVariant& AValue, bool AIsDateTime, bool ADateOnly);
