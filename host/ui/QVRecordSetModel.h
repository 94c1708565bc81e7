#pragma once
// Qt item models over the host's rows: TQVRecordSetModel over a record set (registered as one of its
// controls, so Qt's begin/end pairs follow the record set's notifications) and TQVDataSourceModel over a
// form's own rows (TCustomDataSource).
#include "host/ui/UiExport.h"

#include "host/data/QVRecordSetControl.h"
#include "host/rtl/Format.h"

#include <QAbstractTableModel>
#include <functional>

class TQVCustomRecordSet;
class TCustomDataSource;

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
  void LanguageChanged();
  // A refused change or sort is shown through this (default: the host's message service).
  std::function<void(const QString& AMessage)> OnError;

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

private:
  void NotifyRecordSet(int ACode) override;
  void NotifyRecord(int ACode, int ARecNo) override;
  void NotifyFieldChanged(int ARecNo, int AFieldIndex) override;
  void NotifyReset(int ACode, bool ABefore) override;
  void NotifyRows(int ACode, int AFirst, int ALast, bool ABefore) override;
  void ShowError(const QString& AMessage);
  QString DisplayValue(int ARow, int AField) const;

  TQVCustomRecordSet* FRecordSet = nullptr;
  TFormatSettings FFormat = TFormatSettings::German();
  bool FResetting = false;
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

// The text a grid shows for a value: numbers with two decimals and grouping (integers without
// decimals), dates as the settings' short date, date-times with the time, Booleans as check marks
// elsewhere (empty text), Null as nothing.
NWM_UI_EXPORT QString FormatGridValue(const QVariant& AValue, const TFormatSettings& ASettings, bool ADateOnly = false);
// The value an editor gets: Null an invalid QVariant, a date a QDate (no date: a null QDate), a date-time
// a QDateTime; other values as they are.
NWM_UI_EXPORT QVariant EditValue(const QVariant& AValue, bool AIsDateTime, bool ADateOnly);
