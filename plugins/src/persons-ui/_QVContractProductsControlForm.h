#pragma once
// The content of the contract products control: the typed products of the active contract as grid rows
// (a custom data source), the pick lists of products and states, and loading and saving the rows of the
// products record set. Plain classes; the widget (_QVContractProductsControlWidget) shows them.
#include "host/data/QVRecordSet.h"
#include "host/data/QVRecordSetControl.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/CustomDataSource.h"
#include "host/rtl/DateTime.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class TQVContractProductsControlForm;

// Data columns of the grid; the ordinal is the bit in EnabledColumns.
enum TContractProductsColumn {
  cpcProduct = 0,
  cpcBeginDate = 1,
  cpcEndDate = 2,
  cpcStatus = 3,
  cpcAmount = 4,
  cpcPremiumAmount = 5,
  cpcCoverageAmount = 6,
  cpcDeductibleAmount = 7
};
using TContractProductsColumns = int;  // set of TContractProductsColumn, bit = ordinal
constexpr TContractProductsColumns ContractProductsAllColumns = 0xFF;
constexpr TContractProductsColumns ContractProductsDefaultColumns =
    ContractProductsAllColumns & ~(1 << cpcAmount) & ~(1 << cpcPremiumAmount);

// Grid column tags (the delete column is 1).
enum TContractProductsColumnTag {
  cptProduct = 0,
  cptDelete = 1,
  cptBegin = 2,
  cptEnd = 3,
  cptStatus = 4,
  cptAmount = 5,
  cptPremium = 6,
  cptCoverage = 7,
  cptDeductible = 8
};
// The column a tag shows, -1 for the delete column.
int ContractProductsColumnOfTag(int ATag);

// The texts of the products control by key, in German and English.
const TLanguageTable& ContractProductsTexts();

// One grid row: a product of the contract.
class TProductItemData {
public:
  qint64 ProductDBID() const { return FProductDBID; }
  TDateTime StartDate() const { return FStartDate; }
  TDateTime StopDate() const { return FStopDate; }
  qint64 ProductStateID() const { return FProductStateID; }
  double Amount() const { return FAmount; }
  double PremiumAmount() const { return FPremiumAmount; }
  double CoverageAmount() const { return FCoverageAmount; }
  double DeductibleAmount() const { return FDeductibleAmount; }
  bool Modified() const { return FModified; }
  // Marks the row changed again, after a failed save.
  void MarkModified(bool AModified) { FModified = AModified; }

  void SetProductDBID(qint64 AValue) { FProductDBID = AValue; FModified = true; }
  void SetStartDate(TDateTime AValue) { FStartDate = AValue; FModified = true; }
  void SetStopDate(TDateTime AValue) { FStopDate = AValue; FModified = true; }
  void SetProductStateID(qint64 AValue) { FProductStateID = AValue; FModified = true; }
  void SetAmount(double AValue) { FAmount = AValue; FModified = true; }
  void SetPremiumAmount(double AValue) { FPremiumAmount = AValue; FModified = true; }
  void SetCoverageAmount(double AValue) { FCoverageAmount = AValue; FModified = true; }
  void SetDeductibleAmount(double AValue) { FDeductibleAmount = AValue; FModified = true; }

private:
  friend class TContractProductsDataSource;
  qint64 FProductDBID = 0;
  TDateTime FStartDate = 0;
  TDateTime FStopDate = 0;
  qint64 FProductStateID = 0;
  double FAmount = 0;
  double FPremiumAmount = 0;
  double FCoverageAmount = 0;
  double FDeductibleAmount = 0;
  bool FModified = false;
};

// A begin or end date as its cell shows it: month and year ("mmm yyyy") in the language, "-" when empty.
QString ContractProductsMonthText(const QDate& ADate, const QString& ALanguage);

// The grid's rows. Values written through SetValue set the source's flag; the form turns a set flag into
// its change notification after each post.
class TContractProductsDataSource : public TCustomDataSource {
  Q_OBJECT
public:
  explicit TContractProductsDataSource(TQVContractProductsControlForm* AOwner);

  int RowCount() const override { return int(FItems.size()); }
  QList<int> ColumnTags() const override;
  QString ColumnCaption(int ATag) const override;
  QVariant Value(int ARow, int ATag) const override;
  bool IsEditable(int ARow, int ATag) const override;
  void SetValue(int ARow, int ATag, const QVariant& AValue) override;
  // A cell's hint: its column's caption; a date's caption, ": " and the cell's text; the delete column's
  // own hint.
  QString Hint(int ARow, int ATag) const override;

  TProductItemData* Item(int ARow) const { return FItems.at(size_t(ARow)).get(); }
  bool Modified() const { return FModified; }
  void SetModified(bool AModified) { FModified = AModified; }

  void LoadFromRS(TQVCustomRecordSet& ARecordSet);
  // Writes the rows into the record set: rows whose product no grid row has are deleted, each grid row
  // with a product is found by it (or appended with the master id) and written when changed. Rows
  // without product are not written. Raises on a failed write; the caller saves or cancels the record set.
  void SaveToRS(TQVCustomRecordSet& ARecordSet, const QString& AMasterFieldName, qint64 AMasterID);
  int AppendRecord();
  void DeleteRecord(int ARow);
  void Clear();
  bool ContainsProduct(qint64 AProductID) const { return GetIndexByProduct(AProductID) >= 0; }
  int GetIndexByProduct(qint64 AProductID) const;

private:
  TQVContractProductsControlForm* FOwner;
  std::vector<std::unique_ptr<TProductItemData>> FItems;
  bool FModified = false;
};

// An entry of a pick list: the id, its text and its colour (RGB, -1 none).
struct TContractProductsPickItem {
  qint64 ID = 0;
  QString Caption;
  int Colour = -1;
  bool operator==(const TContractProductsPickItem&) const = default;
};

// The inner form of the products control: the rows of the active contract, loaded from and saved to the
// products record set.
class TQVContractProductsControlForm : public QObject {
  Q_OBJECT
public:
  explicit TQVContractProductsControlForm(QObject* AParent = nullptr);
  ~TQVContractProductsControlForm() override;

  // The bound contract record set (nullptr: none). Makes the form's own record sets on the contract's
  // database.
  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet);
  TQVCustomRecordSet* ContractRecordSet() const { return FContractRecordSet; }
  // Called with the change notification after each user change (the control tells the record set).
  std::function<void()> OnNotifyChange;

  QString StorageSchemaName() const { return FStorageSchemaName; }
  void SetStorageSchemaName(const QString& AName);
  QString StorageMasterFieldName() const { return FStorageMasterFieldName; }
  void SetStorageMasterFieldName(const QString& AName);

  // The language of the captions and messages; a change relabels the grid (Changed).
  void SetLanguage(const QString& ALanguage);
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const { return ContractProductsTexts().Text(AKey, FLanguage); }

  TContractProductsDataSource* DataSource() const { return FDataSource.get(); }
  TQVRecordSet* ProductsRecordSet() const { return FProducts.get(); }
  bool Modified() const { return FModified; }
  bool CanEdit() const { return FCanEdit; }

  void LoadRecordSetData();
  void ClearData();
  // Writes the edited rows when the form is modified, all or nothing: a failed write leaves the stored
  // rows as they were and the form modified. Answers whether rows were written.
  bool SaveData();
  void CancelChanges(bool AReload);

  // After the grid posted a row: a change of the data source becomes the form's change.
  void AfterPost();
  // Chooses the product of a row (the new-item row first appends one): posts it at once.
  void ChooseProduct(int ARow, qint64 AProductID);
  // The delete button of a row.
  void DeleteRow(int ARow);

  // Pick lists of the active contract's product type and provider. AEditRow: the row whose product is
  // being edited (its own product stays offered), -1 for the new-item row, -2 for the display list (all).
  QList<TContractProductsPickItem> ProductItems(int AEditRow = -2);
  QList<TContractProductsPickItem> StateItems();
  // The product type's "newcontracttypedproductstateid", 0 when unknown.
  qint64 NewProductStateOf(qint64 AProductID);

Q_SIGNALS:
  // Rows, edit state or pick lists changed: the widget shows them again.
  void Changed();

private:
  void MakeRecordSets(TDatabase& ADb);
  void UpdateEditState();
  int ActiveRecNo() const;
  qint64 ContractValue(const QString& AField) const;
  void RefreshLookups();
  void NotifyChange();
  void RunProductsChanged(TQVCustomRecordSet* AWritten);

  TQVCustomRecordSet* FContractRecordSet = nullptr;
  TQVRecordSetNotifier FContractNotifier;
  TDatabase* FDb = nullptr;
  std::unique_ptr<TContractProductsDataSource> FDataSource;
  std::unique_ptr<TQVRecordSet> FProducts;
  std::unique_ptr<TQVRecordSet> FProductTypes;
  std::unique_ptr<TQVRecordSet> FProductStates;
  std::unique_ptr<TQVRecordSet> FAdvProductTypes;
  QString FStorageSchemaName = QStringLiteral("nwm_contracttypedproducts");
  QString FStorageMasterFieldName = QStringLiteral("contractid");
  bool FModified = false;
  bool FCanEdit = false;
  QString FLanguage = QStringLiteral("de");
  std::shared_ptr<int> FLife = std::make_shared<int>(0);
};
