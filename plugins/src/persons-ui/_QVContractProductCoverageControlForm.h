#pragma once
// The content of the product coverage control: for every typed product of the active contract its
// coverage types, each in its instances, arranged in groups shown as a grid or as a list of field edits.
// A coverage has one row per period date; the row shown follows the period the linked pay-mode control
// shows. Plain classes (the server carries them); the widgets (_QVContractProductCoverageControlWidget)
// show them.
#include "host/data/QVRecordSet.h"
#include "host/data/QVRecordSetControl.h"
#include "host/framework/CustomDataSource.h"
#include "host/rtl/DateTime.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class TQVContractProductCoverageControlForm;
class TContractCoverageGroupBox;
class TSettingsStore;

// One coverage: a coverage type in one instance, with all its rows (of every period date) and the row shown.
struct TCoverageTypeItem {
  qint64 CoverTypeDBID = 0;
  int DataRecNo = -1;
  QList<int> RecList;
};

// Column tags of a group's data source beside field indexes.
enum TCoverageColumnTag { cctCaption = -1, cctHasRow = -2 };

// The coverages a group shows, as rows of its grid.
class TCoverageListDataSource : public TCustomDataSource {
  Q_OBJECT
public:
  explicit TCoverageListDataSource(TContractCoverageGroupBox* AOwner) : FOwner(AOwner) {}

  int RowCount() const override { return int(FRecords.size()); }
  QList<int> ColumnTags() const override;
  QString ColumnCaption(int ATag) const override;
  QVariant Value(int ARow, int ATag) const override;
  bool IsEditable(int ARow, int ATag) const override;
  void SetValue(int ARow, int ATag, const QVariant& AValue) override;
  // Deletes the coverage's shown row; the coverage stays.
  void DeleteCoverage(int ARow);

  TCoverageTypeItem* Item(int ARow) const { return FRecords.at(size_t(ARow)).get(); }
  TCoverageTypeItem* ItemOfType(qint64 ACoverTypeDBID) const;
  TCoverageTypeItem* AddActiveCover(qint64 ACoverTypeDBID);
  void ClearItems();
  void Refresh();

private:
  TContractCoverageGroupBox* FOwner;
  std::vector<std::unique_ptr<TCoverageTypeItem>> FRecords;
};

// A group of coverages: one coverage group (or, without group, one product) in one instance.
class TContractCoverageGroupBox : public QObject {
  Q_OBJECT
public:
  explicit TContractCoverageGroupBox(TQVContractProductCoverageControlForm* AForm);
  ~TContractCoverageGroupBox() override;

  TQVContractProductCoverageControlForm* Form() const { return FForm; }
  qint64 TypeGroupID() const { return FTypeGroupID; }
  int InstanceNo() const { return FInstanceNo; }
  QString Caption() const { return FCaption; }
  QString Name() const { return FName; }
  bool Visible() const { return FVisible; }
  bool Active() const { return FDataSource->RowCount() > 0; }
  const QList<qint64>& CoverageTypeIDList() const { return FCoverageTypeIDList; }
  void TakeCoverageType(qint64 ACoverTypeDBID);
  TCoverageListDataSource* DataSource() const { return FDataSource.get(); }

  virtual int GroupViewUIType() const = 0;
  virtual void UpdateByContent();
  // Each coverage shows its row for the shown period; answers whether any selection changed.
  virtual bool ViewPeriodChanged();
  // Stores the group's settings when they changed.
  virtual void CheckAndSaveToSaveSettings(bool AForce) { Q_UNUSED(AForce); }

Q_SIGNALS:
  void Changed();

protected:
  friend class TQVContractProductCoverageControlForm;
  TQVContractProductCoverageControlForm* FForm;
  qint64 FTypeGroupID = -1;
  int FInstanceNo = 0;
  QString FCaption;
  QString FName;
  bool FVisible = false;
  std::unique_ptr<TCoverageListDataSource> FDataSource;
  QList<qint64> FCoverageTypeIDList;  // sorted
};

// A group shown as a grid: the coverage-type column first, then the columns of the group's layout.
class TContractCoverageGridGroupBox : public TContractCoverageGroupBox {
  Q_OBJECT
public:
  struct TColumn {
    QString Name;
    QString Field;  // its caption is the field's, in the form's language
    int Tag = cctCaption;
    int Width = 100;  // logical pixels (96 dots per inch)
  };
  using TContractCoverageGroupBox::TContractCoverageGroupBox;
  int GroupViewUIType() const override { return 0; }
  void UpdateByContent() override;
  void CheckAndSaveToSaveSettings(bool AForce) override;
  const QList<TColumn>& Columns() const { return FColumns; }
  int Width() const { return 300; }
  // A column's width changed in the grid (logical pixels).
  void SetColumnWidth(int AIndex, int AWidth);

private:
  QList<TColumn> FColumns;
  bool FSettingsChanged = false;
};

// One field edit of a list item, as the coverage type's layout describes it.
struct TCoverageEditSpec {
  QString FieldName;
  QString Caption;        // empty: the edit's own caption (the field's)
  bool HasShowCaption = false;
  bool ShowCaption = true;
  QString EditParam;
  bool ReadOnly = false;
  int Width = -1;         // -1: the edit's default
  enum TAlign { alRight, alLeft, alClient } Align = alRight;
  int Left = 0;           // index × 10
  int LeftMargin = 0;     // 0 for the first edit, 5 for the others
};

// One coverage of a list group: a panel of field edits bound to the coverage's shown row.
class TCustomContractCoverageListItem : public QObject {
  Q_OBJECT
public:
  explicit TCustomContractCoverageListItem(TContractCoverageGroupBox* AGroup) : FGroup(AGroup) {}
  qint64 CoverTypeDBID() const { return FCoverTypeDBID; }
  void SetCoverTypeDBID(qint64 AID);
  virtual void SetDataRecordSet(TQVCustomRecordSet* ARecordSet, int ARecNo) { Q_UNUSED(ARecordSet); Q_UNUSED(ARecNo); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible) { FVisible = AVisible; }
  int Height() const { return 37; }

protected:
  virtual void RebuildContent() {}
  TContractCoverageGroupBox* FGroup;
  qint64 FCoverTypeDBID = 0;
  bool FVisible = false;
};

class TContractCoverageListItem : public TCustomContractCoverageListItem {
  Q_OBJECT
public:
  using TCustomContractCoverageListItem::TCustomContractCoverageListItem;
  void SetDataRecordSet(TQVCustomRecordSet* ARecordSet, int ARecNo) override;
  const QList<TCoverageEditSpec>& Edits() const { return FEdits; }
  TQVCustomRecordSet* DataRecordSet() const { return FRecordSet; }
  int DataRecNo() const { return FRecNo; }
  // The bound row's value of a field (Null without row), and a value the user entered into an edit.
  QVariant FieldValue(const QString& AFieldName) const;
  void SetFieldValue(const QString& AFieldName, const QVariant& AValue);

protected:
  void RebuildContent() override;

private:
  QList<TCoverageEditSpec> FEdits;
  TQVCustomRecordSet* FRecordSet = nullptr;
  int FRecNo = -1;
};

// A group shown as a list of coverage panels.
class TCustomContractCoverageListGroupBox : public TContractCoverageGroupBox {
  Q_OBJECT
public:
  using TContractCoverageGroupBox::TContractCoverageGroupBox;
  int GroupViewUIType() const override { return 1; }
  void UpdateByContent() override;
  const std::vector<std::unique_ptr<TCustomContractCoverageListItem>>& Items() const { return FItems; }

protected:
  virtual std::unique_ptr<TCustomContractCoverageListItem> CreateListItem() = 0;

private:
  std::vector<std::unique_ptr<TCustomContractCoverageListItem>> FItems;
};

class TContractCoverageListGroupBox : public TCustomContractCoverageListGroupBox {
  Q_OBJECT
public:
  using TCustomContractCoverageListGroupBox::TCustomContractCoverageListGroupBox;

protected:
  std::unique_ptr<TCustomContractCoverageListItem> CreateListItem() override;
};

// Parses a coverage type's list layout (a JSON array of objects); raises with the parser's error.
QList<TCoverageEditSpec> ParseCoverageTypeLayout(const QString& ALayout, const QString& ACoverageCaption);
// The component name made of a text: letters, digits and "_" kept, every other character "_".
QString MakeCompName(const QString& AText);

// The inner form of the coverage control.
class TQVContractProductCoverageControlForm : public QObject {
  Q_OBJECT
public:
  explicit TQVContractProductCoverageControlForm(QObject* AParent = nullptr);
  ~TQVContractProductCoverageControlForm() override;

  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet);
  TQVCustomRecordSet* ContractRecordSet() const { return FContractRecordSet; }
  // The period shown by the linked pay-mode control, asked afresh each time: false when there is no
  // control or it shows no period; else whether it is the contract's first period and its start.
  std::function<bool(bool& AIsFirst, TDateTime& AStart)> ShownPeriodSource;
  // Where grid groups keep their column widths (the user's settings); nullptr: not kept.
  TSettingsStore* SettingsStore = nullptr;

  QString StorageSchemaName() const { return FStorageSchemaName; }
  void SetStorageSchemaName(const QString& AName);
  QString StorageMasterFieldName() const { return FStorageMasterFieldName; }
  void SetStorageMasterFieldName(const QString& AName);
  QString ProductsStorageSchemaName() const { return FProductsStorageSchemaName; }
  void SetProductsStorageSchemaName(const QString& AName);
  QString ProductsMasterFieldName() const { return FProductsMasterFieldName; }
  void SetProductsMasterFieldName(const QString& AName);

  void LoadRecordSetData();
  void ClearData();
  void SaveData();
  void CancelChanges(bool AReload);
  void ViewPeriodChanged();

  bool HasVisibleItems() const { return FHasVisibleItems; }
  std::function<void(QObject* ASender)> OnItemVisibilityChanged;
  bool Modified() const { return FModified; }
  const std::vector<std::unique_ptr<TContractCoverageGroupBox>>& Groups() const { return FGroupControls; }

  // The coverage rows loaded (nullptr before a load).
  TQVCustomRecordSet* CoverageData() const { return FCoverageData; }
  TQVRecordSet* CoverageRecordSet() const { return FCoverage.get(); }
  TDateTime ShownPeriodDate() const;
  // Makes sure the coverage has a row (for the shown period when ACheck is set): appends one, a copy of
  // its shown row of another period when there is one.
  void InvalidateDataRecord(TCoverageTypeItem& AItem, const TContractCoverageGroupBox& AGroup, bool ACheck);
  // The row of ARecList for the date: the latest not after it (a later one in the list wins a tie),
  // else the earliest (the first wins a tie); -1 without rows. Days only.
  int SelectPeriodRecNo(const QList<int>& ARecList, TDateTime ADate) const;
  // Every stored row number above ARecNo moves down by one, in all coverages of all groups.
  void RecNoDeleted(int ARecNo);
  // The coverage type's data for captions and layouts.
  QString CoverageTypeCaption(qint64 ACoverTypeDBID) const;
  QString CoverageTypeLayout(qint64 ACoverTypeDBID) const;
  QString GroupLayout(qint64 AGroupID) const;
  // A coverage field's caption in the form's language (the catalogue's where the control has none).
  QString FieldCaption(const QString& AFieldName) const;
  // The language of captions and messages; a change relabels the groups (Changed).
  void SetLanguage(const QString& ALanguage);
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  bool IsIDField(int AFieldIndex) const;
  bool CanEdit() const;

  // A parse error of a list item's layout, told to the user (the item stays empty).
  std::function<void(const QString& AMessage)> OnLayoutError;

Q_SIGNALS:
  // Groups, their content or visibility changed: the widget shows them again.
  void Changed();

private:
  void MakeRecordSets(TDatabase& ADb);
  int ActiveRecNo() const;
  qint64 ActiveContractID() const;
  void Build(TQVCustomRecordSet* ACoverageRows);
  TContractCoverageGroupBox* GroupFor(int AInstanceNo, qint64 ACoverTypeDBID);
  TContractCoverageGroupBox* FindGroupControl(const QString& ACaptionTemplate, int AViewType, bool ACreate,
                                             int AInstanceNo, qint64 AGroupID);
  int CoverageTypeRow(qint64 ACoverTypeDBID) const;
  void SetCoverageData(TQVCustomRecordSet* ARecordSet);

  TQVCustomRecordSet* FContractRecordSet = nullptr;
  TDatabase* FDb = nullptr;
  std::unique_ptr<TQVRecordSet> FCoverage;
  std::unique_ptr<TQVRecordSet> FProductTypes;
  std::unique_ptr<TQVRecordSet> FCoverageTypes;
  std::unique_ptr<TQVRecordSet> FProducts;
  std::unique_ptr<TQVRecordSet> FCoverageGroups;
  TQVCustomRecordSet* FCoverageData = nullptr;
  TQVRecordSetNotifier FCoverageDataNotifier;
  std::vector<std::unique_ptr<TContractCoverageGroupBox>> FGroupControls;
  QString FStorageSchemaName = QStringLiteral("nwm_contracttypedproductscoverage");
  QString FStorageMasterFieldName = QStringLiteral("contractid");
  QString FProductsStorageSchemaName = QStringLiteral("nwm_contracttypedproducts");
  QString FProductsMasterFieldName = QStringLiteral("contractid");
  bool FModified = false;
  bool FHasVisibleItems = false;
  bool FHasVisibleContent = false;
  bool FLoading = false;
  QString FLanguage = QStringLiteral("de");
  std::shared_ptr<int> FLife = std::make_shared<int>(0);
};
