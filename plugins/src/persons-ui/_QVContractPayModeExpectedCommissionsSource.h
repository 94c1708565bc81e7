#pragma once
// The expected-commissions grid of the pay-mode form as rows a grid model shows: the shown period's
// expected payments with their due date, booking type, state and amount (quantity and mode are kept as
// hidden columns); texts in the form's language. Edits go through the form, which refuses what the
// period does not allow.
#include "host/framework/CustomDataSource.h"

class TQVContractPayModeDataControlForm;

class TQVContractPayModeExpectedCommissionsSource : public TCustomDataSource {
  Q_OBJECT
public:
  explicit TQVContractPayModeExpectedCommissionsSource(TQVContractPayModeDataControlForm* AForm, QObject* AParent = nullptr);

  int RowCount() const override;
  // Due date, booking type, state, amount; quantity and mode are not shown.
  QList<int> ColumnTags() const override;
  static QList<int> HiddenColumnTags();
  QString ColumnCaption(int ATag) const override;
  // The state, the mode and the booking type as their texts; the rest as the period gives them.
  QVariant Value(int ARow, int ATag) const override;
  bool IsEditable(int ARow, int ATag) const override;
  // A booking type by id or by its text.
  void SetValue(int ARow, int ATag, const QVariant& AValue) override;

private:
  TQVContractPayModeDataControlForm* FForm;
};
