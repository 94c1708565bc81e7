/*
 * Shows the settings' master and detail record sets as two grids, each in a group box, stacked in
 * a vertical splitter that fills the widget. Both grids read their column captions from the list
 * forms' texts, in the language held in FLanguage. SetTexts changes that language, then asks each
 * model to redo its captions and calls FitColumns to widen the columns.
 */
#include "plugins/src/persons-ui/_NWMMasterDetailSettingsWidget.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_NWMMasterDetailSettings.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The field "descr" gives the key "colSettings.descr"; both the column choice and the captions
// look this key up.
QString ColumnKey(const QString& AField) { return QStringLiteral("colSettings.") + AField; }

// A field becomes a column only when the texts hold its key, and columns keep catalogue order; a
// schema the catalogue does not know leaves no column.
void SetUpGrid(TQVGridView* AGrid, TQVRecordSet& ARecordSet, const QString* ALanguage) {
  AGrid->SetRecordSet(&ARecordSet);
  QStringList columns;
  if (const TCatalogueSchema* schema = ARecordSet.Database().Catalogue().FindSchema(ARecordSet.SchemaName()))
    for (const TCatalogueField& field : schema->Fields)
      if (ListFormsTexts().Contains(ColumnKey(field.Name))) columns << field.Name;
  AGrid->SetColumns(columns);
  // The translator keeps a pointer to the widget's FLanguage and reads it at each call, so
  // SetTexts changes the captions without new translators; fields without a key keep their own
  // caption.
  AGrid->RecordSetModel()->CaptionTranslator = [ALanguage](const QString&, const QString& AField, const QString& ACaption) {
    return ListFormsTexts().Contains(ColumnKey(AField)) ? ListFormsTexts().Text(ColumnKey(AField), *ALanguage) : ACaption;
  };
  if (IMainInterface* main = HostMainInterface()) AGrid->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  AGrid->SetNavigatorVisible(true);
  AGrid->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
}
}  // namespace

TNWMMasterDetailSettingsWidget::TNWMMasterDetailSettingsWidget(TNWMMasterDetailSettings& ASettings, QWidget* AParent)
    : QWidget(AParent), FMasterGroup(new QGroupBox(this)), FDetailGroup(new QGroupBox(this)), FMasterGrid(new TQVGridView(FMasterGroup)),
      FDetailGrid(new TQVGridView(FDetailGroup)), FLanguage(QStringLiteral("de")) {
  FMasterGrid->setObjectName(QStringLiteral("gvMaster"));
  FDetailGrid->setObjectName(QStringLiteral("gvDetail"));
  SetUpGrid(FMasterGrid, ASettings.Master(), &FLanguage);
  SetUpGrid(FDetailGrid, ASettings.Detail(), &FLanguage);
  (new QVBoxLayout(FMasterGroup))->addWidget(FMasterGrid);
  (new QVBoxLayout(FDetailGroup))->addWidget(FDetailGrid);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(FMasterGroup);
  splitter->addWidget(FDetailGroup);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
}

void TNWMMasterDetailSettingsWidget::SetTexts(const QString& AMasterCaption, const QString& ADetailCaption, const QString& ALanguage) {
  FLanguage = ALanguage;
  FMasterGroup->setTitle(AMasterCaption);
  FDetailGroup->setTitle(ADetailCaption);
  FMasterGrid->RecordSetModel()->LanguageChanged();
  FDetailGrid->RecordSetModel()->LanguageChanged();
  FitColumns();
}

// Columns only widen: one already wider than its caption's hint keeps its width, and hidden
// columns are skipped.
void TNWMMasterDetailSettingsWidget::FitColumns() {
  for (TQVGridView* grid : {FMasterGrid, FDetailGrid})
    for (int column = 0; column < grid->model()->columnCount(); ++column)
      if (!grid->isColumnHidden(column))
        grid->setColumnWidth(column, std::max(grid->columnWidth(column), grid->horizontalHeader()->sectionSizeHint(column)));
}
