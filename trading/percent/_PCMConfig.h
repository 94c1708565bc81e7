#pragma once
// The behaviour of the percent settings form: the product types this module settles with their settings
// (edited in place) and, per product type, its ordered calculation rows, which the form keeps numbered
// 0, 1, 2, ... and moves up and down. No widget: TfrmPluginPCMConfig shows it.
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"

#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class TDatabase;

using TChoiceList = QList<QPair<QVariant, QString>>;

class TPCMConfig {
public:
  // Directions of MoveCalcSetting.
  enum TMoveDirection { mdUp = 0, mdDown = 1, mdRenumber = 2 };
  // The product type's fields the detail viewer edits, in its order.
  static const QStringList DetailFields;

  explicit TPCMConfig(TDatabase& ADb);
  ~TPCMConfig();
  TPCMConfig(const TPCMConfig&) = delete;
  TPCMConfig& operator=(const TPCMConfig&) = delete;

  TQVRecordSet& ProductTypes() const { return *qvrsProductTypeCalcSettings; }
  TQVRecordSet& CalcSettings() const { return *qvrsCalcSettings; }
  const TCVBLang& Lang() const { return FLang; }
  void SetLanguage(const QString& ALanguage) { FLang.SetLanguage(ALanguage); }

  // Reads the product types; the calculation rows follow the current one.
  void AfterShow();
  qint64 CurrentProductTypeID() const;
  // Why the user may not change the settlement settings (the calculation rows' write right, in the active
  // language); empty when he may. The form is then read-only.
  QString ReadOnlyReason() const;
  // Writes a field of the current product type at once (the viewer edits continuously).
  void SetProductTypeValue(const QString& AField, const QVariant& AValue);

  // Whether the calculation rows show the trader split: only for a product type that books the sum of
  // its results (pcm_bookingtype 1), the only kind the settlement splits by trader. Told when it may
  // have changed.
  bool HandlerSplitVisible() const { return FHandlerSplitVisible; }
  std::function<void(bool AVisible)> OnHandlerSplitVisibleChanged;

  // The calculation rows in their loaded order: renumbers them 0, 1, 2, ... and then moves the current row
  // one up or down (nothing more at the first or last row, or for mdRenumber); reads them again when a
  // number changed, keeping the current row.
  void MoveCalcSetting(TMoveDirection ADirection);

  // Commands of the calculation rows; each renumbers the rows after it.
  void AddCalcSetting();
  void DeleteCalcSetting();
  void CopyCalcSetting();

  // Value lists: pcm_invmode, pcm_bookingtype (the viewer's combo boxes), percentmode, bookingmode.
  TChoiceList ValueList(const QString& AField) const;
  // The placeholders of the booking texts, one per line.
  QString InfoText() const { return FLang.Text(QStringLiteral("IDS_REPLNFO")); }

private:
  void ProductTypeChanged();
  void CustomFilter();
  void UpdateHandlerSplit();

  TDatabase& FDb;
  TCVBLang FLang;
  std::unique_ptr<TQVRecordSet> qvrsProductTypeCalcSettings;
  std::unique_ptr<TQVRecordSet> qvrsCalcSettings;
  bool FShown = false;
  bool FHandlerSplitVisible = false;
};
