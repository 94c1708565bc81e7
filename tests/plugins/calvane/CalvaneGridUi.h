#pragma once
// What the module's window tests do: open a form from the menu, read a grid's captions and a field's column.
#include "host/data/QVCustomRecordSet.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"

#include "support/ClientUiTest.h"

#include <QHeaderView>
#include <QStringList>

#include <gtest/gtest.h>

// The captions of the columns shown, in the order shown.
inline QStringList Headers(TQVGridView* AGrid) {
  QStringList captions;
  for (int visual = 0; visual < AGrid->horizontalHeader()->count(); ++visual) {
    const int column = AGrid->horizontalHeader()->logicalIndex(visual);
    if (!AGrid->isColumnHidden(column)) captions << AGrid->model()->headerData(column, Qt::Horizontal).toString();
  }
  return captions;
}

// The model column of a field of the grid's record set; -1 when it has none.
inline int Column(TQVGridView* AGrid, const QString& AField) {
  const TQVCustomRecordSet* rows = AGrid->RecordSet();
  for (int column = 0; column < rows->FieldCount(); ++column)
    if (rows->FieldName(column) == AField) return column;
  return -1;
}

// Chooses the menu entry as a user does and answers the form then shown, which must carry AObjectName (the
// form's class is the module's: its name tells it); nullptr (a failure) without such an entry.
template <class TForm>
TForm* ChooseForm(TClientMainWindow& AWindow, const QString& AMenu, const QString& AEntry, const QString& AObjectName) {
  QWidget* form = ChooseMenuEntry(AWindow, AMenu, AEntry);
  if (!form) return nullptr;
  EXPECT_EQ(form->objectName().toStdString(), AObjectName.toStdString());
  return form->objectName() == AObjectName ? static_cast<TForm*>(form) : nullptr;
}
