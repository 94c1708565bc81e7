#include "plugins/src/persons-ui/_QVContractProductCoverageControlWidget.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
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
  FLayout->addStretch();
  setWidget(FContent);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  AForm->OnLayoutError = [this](const QString& AMessage) { ShowError(AMessage); };
  connect(AForm, &TQVContractProductCoverageControlForm::Changed, this, &TQVContractProductCoverageControlWidget::ShowForm);
  ShowForm();
}

void TQVContractProductCoverageControlWidget::ShowError(const QString& AMessage) {
  if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}

void TQVContractProductCoverageControlWidget::ShowForm() {
  // Groups are made again for each load: their coverages and bound rows change with it.
  qDeleteAll(FGroupWidgets);
  FGroupWidgets.clear();
  int at = 0;
  for (const auto& group : FForm->Groups()) {
    if (!group->Visible()) continue;
    QWidget* box = nullptr;
    if (auto* grid = qobject_cast<TContractCoverageGridGroupBox*>(group.get()))
      box = MakeGridGroup(*grid);
    else if (auto* list = qobject_cast<TCustomContractCoverageListGroupBox*>(group.get()))
      box = MakeListGroup(*list);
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
  view->setModel(model);
  view->verticalHeader()->hide();
  view->setEditTriggers(QAbstractItemView::AllEditTriggers);
  for (int c = 0; c < AGroup.Columns().size(); ++c) view->setColumnWidth(c, AGroup.Columns()[c].Width);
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
    if (!coverage || !coverage->Visible() || !rows) continue;
    auto* panel = new QWidget(box);
    panel->setMinimumHeight(coverage->Height());
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 5, 0, 0);
    for (const TCoverageEditSpec& spec : coverage->Edits()) {
      const int index = rows->IndexOfField(spec.FieldName);
      if (index < 0) continue;
      auto* edit = new TQVFieldEdit(rows->Field(index), {}, panel);
      edit->SetValue(coverage->FieldValue(spec.FieldName));
      edit->SetReadOnly(spec.ReadOnly || !FForm->CanEdit());
      if (edit->CaptionLabel()) {
        if (!spec.Caption.isEmpty()) edit->CaptionLabel()->setText(spec.Caption);
        if (spec.HasShowCaption) edit->CaptionLabel()->setVisible(spec.ShowCaption);
      }
      if (spec.Width > 0) edit->setFixedWidth(spec.Width);
      edit->setContentsMargins(spec.LeftMargin, 0, 0, 0);
      if (spec.Align == TCoverageEditSpec::alRight) row->addStretch();
      row->addWidget(edit, spec.Align == TCoverageEditSpec::alClient ? 1 : 0);
      connect(edit, &TQVFieldEdit::ValueChanged, edit, [this, coverage, field = spec.FieldName](const QVariant& AValue) {
        try {
          coverage->SetFieldValue(field, AValue);
        } catch (const Exception& e) {
          ShowError(e.Message());
        }
      });
    }
    layout->addWidget(panel);
  }
  layout->addStretch();
  return box;
}
