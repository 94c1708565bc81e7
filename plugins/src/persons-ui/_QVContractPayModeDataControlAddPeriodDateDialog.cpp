/*
 * Gives the add-period dialog its start date from the host clock's today, and looks up each of its
 * texts by key in the dialog's language, which is "de" until SetLanguage changes it.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialog.h"

#include "plugins/src/persons-ui/_QVContractPayModeDataControlTexts.h"

#include "host/rtl/Clock.h"

TQVContractPayModeDataControlAddPeriodDateDialog::TQVContractPayModeDataControlAddPeriodDateDialog()
    : FDate(Date()) {}

QString TQVContractPayModeDataControlAddPeriodDateDialog::Text(const QString& AKey) const {
  return PayModeControlTexts().Text(AKey, FLanguage);
}

QString TQVContractPayModeDataControlAddPeriodDateDialog::Caption() const { return Text(QStringLiteral("dlgAddPeriod")); }
