/*
 * Builds the on-screen view of a coverage control form. Each visible group becomes a group box,
 * inserted before the trailing stretch of a horizontal layout inside a scroll area. A grid group
 * gets a table view over its data source, and column widths the user sets flow back into the
 * group. A list group gets one row of field edits per visible coverage, and each edit writes back
 * through SetFieldValue. The form's Changed signal rebuilds everything, and layout errors, model
 * errors and failed writes all end in ShowError.
 */
#include "plugins/src/persons-ui/_QVContractProductCoverageControlWidget.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordSetModel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

TQVContractProductCoverageControlWidget::TQVContractProductCoverageControlWidget(TQVContractProductCoverageControlForm* AForm,
                                                                                 QWidget* AParent)
    : QScrollArea(AParent), FForm(AForm), FContent(new QWidget), FLayout(new QHBoxLayout(FContent)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch stays last because group boxes are inserted at increasing indexes before it, so
  // they pack to the left.
  FLayout->addStretch();
  setWidget(FContent);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AForm->OnLayoutError = [this](const QString& AMessage) { ShowError(AMessage); };
  connect(AForm, &TQVContractProductCoverageControlForm::Changed, this, &TQVContractProductCoverageControlWidget::ShowForm);
  // The first build runs here, so groups that exist before any Changed signal are shown.
  ShowForm();
}

void TQVContractProductCoverageControlWidget::ShowError(const QString& AMessage) {
  // Without a main interface the message is dropped.
  if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}

void TQVContractProductCoverageControlWidget::ShowForm() {
  // Groups are made again for each load: their coverages and bound rows change with it.
  qDeleteAll(FGroupWidgets);
  FGroupWidgets.clear();
  // at counts only the boxes actually inserted, so hidden groups and groups of other kinds leave
  // no gaps before the stretch.
  int at = 0;
  for (const auto& group : FForm->Groups()) {
    if (!group->Visible()) continue;
    QWidget* box = nullptr;
    if (auto* grid = qobject_cast<TContractCoverageGridGroupBox*>(group.get()))
      box = MakeGridGroup(*grid);
    else if (auto* list = qobject_cast<TCustomContractCoverageListGroupBox*>(group.get()))
      box = MakeListGroup(*list);
    // A group that is neither a grid group nor a list group produces no box and is skipped.
    if (!box) continue;
    box->setObjectName(group->Name());
    FLayout->insertWidget(at++, box);
    box->show();
    FGroupWidgets << box;
  }
}

QWidget* TQVContractProductCoverageControlWidget::MakeGridGroup(TContractCoverageGridGroupBox& AGroup) {
  auto* box = new QGroupBox(AGroup.Caption());
  auto* layout = new QVBoxLayout(box);
  auto* view = new QTableView(box);
  auto* model = new TQVDataSourceModel(AGroup.DataSource(), view);
  model->OnError = [this](const QString& AMessage) { ShowError(AMessage); };
  // Language "de" picks German format settings for the cells; every other language gets English
  // settings.
  model->SetFormatSettings(FForm->Language() == QLatin1String("de") ? TFormatSettings::German() : TFormatSettings::English());
  view->setModel(model);
  view->verticalHeader()->hide();
  view->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // Widths come from the group's column list; columns beyond that list keep the view's default
  // width.
  for (int c = 0; c < AGroup.Columns().size(); ++c) view->setColumnWidth(c, AGroup.Columns()[c].Width);
  // The box is the context object, so this connection ends when the box is deleted on the next
  // ShowForm.
  connect(view->horizontalHeader(), &QHeaderView::sectionResized, box,
          [group = &AGroup](int AIndex, int, int AWidth) { group->SetColumnWidth(AIndex, AWidth); });
  layout->addWidget(view);
  box->setMinimumWidth(AGroup.Width());
  return box;
}

QWidget* TQVContractProductCoverageControlWidget::MakeListGroup(TCustomContractCoverageListGroupBox& AGroup) {
  auto* box = new QGroupBox(AGroup.Caption());
  auto* layout = new QVBoxLayout(box);
  TQVCustomRecordSet* rows = FForm->CoverageData();
  for (const auto& item : AGroup.Items()) {
    auto* coverage = dynamic_cast<TContractCoverageListItem*>(item.get());
    // A coverage is skipped when it is not a TContractCoverageListItem or is hidden; all coverages
    // are skipped when the form has no coverage record set to take fields from.
    if (!coverage || !coverage->Visible() || !rows) continue;
    auto* panel = new QWidget(box);
    panel->setMinimumHeight(coverage->Height());
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 5, 0, 0);
    for (const TCoverageEditSpec& placement : coverage->Edits()) {
      const int index = rows->IndexOfField(placement.FieldName);
      // Placements whose field the record set lacks get no edit.
      if (index < 0) continue;
      auto* edit = new TQVFieldEdit(rows->Field(index), {}, panel);
      edit->SetValue(coverage->FieldValue(placement.FieldName));
      // The edit is read-only when the placement asks for it or the form disallows editing.
      edit->SetReadOnly(placement.ReadOnly || !FForm->CanEdit());
      if (edit->CaptionLabel()) {
        // An empty placement caption falls back to the form's caption for the field.
        edit->CaptionLabel()->setText(placement.Caption.isEmpty() ? FForm->FieldCaption(placement.FieldName) : placement.Caption);
        // Caption visibility is changed only when the placement sets ShowCaption explicitly;
        // otherwise the edit keeps its own default.
        if (placement.HasShowCaption) edit->CaptionLabel()->setVisible(placement.ShowCaption);
      }
      if (placement.Width > 0) edit->setFixedWidth(placement.Width);
      edit->setContentsMargins(placement.LeftMargin, 0, 0, 0);
      // alRight pushes the edit to the right with a stretch placed before it; alClient gives the
      // edit stretch factor 1 so it takes the spare width.
      if (placement.Align == TCoverageEditSpec::alRight) row->addStretch();
      row->addWidget(edit, placement.Align == TCoverageEditSpec::alClient ? 1 : 0);
      // Each change is written to the coverage at once. An Exception from that write is shown as
      // an error instead of leaving the signal handler.
      connect(edit, &TQVFieldEdit::ValueChanged, edit, [this, coverage, field = placement.FieldName](const QVariant& AValue) {
        try {
          coverage->SetFieldValue(field, AValue);
        } catch (const Exception& e) {
          ShowError(e.Message());
        }
      });
    }
    layout->addWidget(panel);
  }
  // The final stretch keeps the rows at the top of the box.
  layout->addStretch();
  return box;
}
