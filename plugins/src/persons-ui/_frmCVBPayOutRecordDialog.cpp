/*
 * Sets the pay-out date of the pay-out records. AfterShow takes the focused record's date as the
 * starting value, and SetToday sets the current time and saves. PostEdit writes Date, or null when
 * Date is not after MinDateTime, into the current row and each selected row in one transaction. It
 * then puts the cursor back on the row it started from.
 */
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialog.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"

#include <QSet>

QString TfrmCVBPayOutRecordDialog::Text(const QString& AKey) const { return PersonsFormTexts().Text(AKey, FLanguage); }

void TfrmCVBPayOutRecordDialog::AfterShow() {
  // MinDateTime stands for no date, which PostEdit saves as null; only a later date from the
  // focused row replaces it.
  Date = MinDateTime;
  if (!FPayOutRecords || FPayOutRecords->Eof()) return;
  const TDateTime date = FPayOutRecords->AsDateTime(QStringLiteral("payedoutdate"));
  if (date > MinDateTime) Date = date;
}

void TfrmCVBPayOutRecordDialog::SetToday() {
  Date = Now();
  PostEdit();
}

void TfrmCVBPayOutRecordDialog::PostEdit() {
  if (FPayOutRecords) {
    TQVCustomRecordSet& payouts = *FPayOutRecords;
    QSet<int> rows(payouts.SelectedRecNos().begin(), payouts.SelectedRecNos().end());
    // Unlike the multi-detail editor, the current row is added even when other rows are selected.
    if (!payouts.Eof()) rows.insert(payouts.RecNo());
    // Kept because the loop moves the cursor; it is restored only when that row still exists
    // afterwards.
    const int focused = payouts.RecNo();
    const QVariant value = Date > MinDateTime ? QVariant(Date) : QVariant();
    TScopedTransaction transaction(payouts.Database());
    try {
      for (int row = 0; row < payouts.RecordCount(); ++row) {
        if (!rows.contains(row)) continue;
        // Each row is edited and posted on its own, so a refused Post throws out of the loop
        // midway.
        payouts.SetRecNo(row);
        payouts.Edit();
        payouts.SetValue(QStringLiteral("payedoutdate"), value);
        payouts.Post();
      }
      transaction.Commit();
    } catch (...) {
      // Rows posted before the refusal are rolled back: the set reads them again.
      if (payouts.State() != rsBrowse) payouts.Cancel();
      transaction.Rollback();
      payouts.Refresh();
      throw;
    }
    // If the set shrank below the old position, the cursor stays where the loop left it.
    if (focused < payouts.RecordCount()) payouts.SetRecNo(focused);
  }
  FModalResult = mrOK;
}
