#pragma once
// The rows of the commission control grid: the filtered items of a TCommissionAssignmentCalculator (owned),
// none while the view is not shown or while the calculator loads. Columns by the tag the calculator's
// GetValue answers, with captions, bands and display texts (amounts, percentages, pay record types and
// premium models as texts).
#include "host/framework/CustomDataSource.h"
#include "host/rtl/DateTime.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>

class TCommissionAssignmentCalculator;
class TCommissionAssignmentItem;
class TdmCalvaneMain;

class TcxCommissionDataSource : public TCustomDataSource {
public:
  struct TColumn {
    int Tag;
    const char* Caption;      // text key
    const char* LongCaption;  // text key of the caption outside its band; nullptr: the caption
    int Band;                 // index into Bands()
    bool Hidden;              // not visible at first
  };
  explicit TcxCommissionDataSource(TdmCalvaneMain& ADm, QObject* AParent = nullptr);
  ~TcxCommissionDataSource() override;

  TCommissionAssignmentCalculator& CommissionCalculator() { return *FCommissionCalculator; }
  bool IsViewActive() const { return FIsViewActive; }
  void SetIsViewActive(bool AValue);
  // The control's period: the calculator reloads (with progress).
  void SetPeriod(TDateTime AStart, TDateTime AEnd);

  static const QList<TColumn>& Columns();
  // Text keys of the bands, in order; the first has no caption.
  static const QList<const char*>& Bands();
  QString BandCaption(int ABand) const;
  QString ColumnLongCaption(int ATag) const;
  bool IsColumnHidden(int ATag) const;

  int RowCount() const override;
  QList<int> ColumnTags() const override;
  QString ColumnCaption(int ATag) const override;
  QVariant Value(int ARow, int ATag) const override;
  // The cell as shown: amounts "0.00;-,0.00", percentages with their sign rules, "-" for an empty
  // percentage, look-ups as their texts.
  QString DisplayText(int ARow, int ATag) const;
  bool DisplayText(int ARow, int ATag, QString& AText) const override {
    AText = DisplayText(ARow, ATag);
    return true;
  }
  TCommissionAssignmentItem* Item(int ARow) const;

  // Told after the calculator's items changed (the grid keeps its focused row).
  std::function<void()> OnItemsChanged;

private:
  QString LookupText(const QString& ATable, const QVariant& AID) const;
  TdmCalvaneMain& FDm;
  std::unique_ptr<TCommissionAssignmentCalculator> FCommissionCalculator;
  bool FIsViewActive = false;
  bool FLoading = false;
  mutable QHash<QString, QString> FLookupTexts;
};
