#include "host/ui/QVGridView.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVRecordSetModel.h"

#include <QHeaderView>
#include <QPrinter>
#include <QTextDocument>

TQVGridView::TQVGridView(QWidget* AParent) : QTableView(AParent), FModel(new TQVRecordSetModel(nullptr, this)) {
  setModel(FModel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  horizontalHeader()->setSectionsMovable(true);
  connect(FModel, &TQVRecordSetModel::ActiveRowChanged, this, &TQVGridView::FollowActiveRow);
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    if (RecordSet() && RecordSet()->Active()) FollowActiveRow(RecordSet()->RecNo());
  });
}

TQVGridView::~TQVGridView() = default;

void TQVGridView::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  FModel->SetRecordSet(ARecordSet);
  if (ARecordSet && ARecordSet->Active()) FollowActiveRow(ARecordSet->RecNo());
}

TQVCustomRecordSet* TQVGridView::RecordSet() const { return FModel->RecordSet(); }

void TQVGridView::FollowActiveRow(int ARow) {
  if (FSyncing || ARow < 0 || ARow >= FModel->rowCount()) return;
  FSyncing = true;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  selectionModel()->setCurrentIndex(FModel->index(ARow, column), QItemSelectionModel::NoUpdate);
  FSyncing = false;
}

void TQVGridView::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) {
  QTableView::currentChanged(ACurrent, APrevious);
  TQVCustomRecordSet* rs = RecordSet();
  if (FSyncing || !rs || !ACurrent.isValid() || rs->State() != rsBrowse || ACurrent.row() >= rs->RecordCount()) return;
  FSyncing = true;
  rs->SetRecNo(ACurrent.row());
  FSyncing = false;
}

void TQVGridView::selectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected) {
  QTableView::selectionChanged(ASelected, ADeselected);
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
  rs->SetSelectedRecNos(rows);
}

TGridSettings TQVGridView::Settings() const {
  TGridSettings settings;
  const QHeaderView* header = horizontalHeader();
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return settings;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    settings.Columns.append({rs->FieldName(logical), header->sectionSize(logical), !header->isSectionHidden(logical)});
  }
  return settings;
}

void TQVGridView::ApplySettings(const TGridSettings& ASettings) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  QHeaderView* header = horizontalHeader();
  int visual = 0;
  for (const TGridColumnSetting& column : ASettings.Columns) {
    const int logical = rs->IndexOfField(column.Field);
    if (logical < 0) continue;
    header->moveSection(header->visualIndex(logical), visual++);
    header->setSectionHidden(logical, !column.Visible);
    if (column.Width > 0) header->resizeSection(logical, column.Width);
  }
}

QString TQVGridView::HtmlTable(const QString& ATitle) const {
  const QHeaderView* header = horizontalHeader();
  QString html = QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>").arg(ATitle.toHtmlEscaped());
  QList<int> columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!header->isSectionHidden(logical)) columns << logical;
  }
  for (int c : columns) html += QStringLiteral("<th>%1</th>").arg(FModel->headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
  html += QStringLiteral("</tr>");
  for (int r = 0; r < FModel->rowCount(); ++r) {
    html += QStringLiteral("<tr>");
    for (int c : columns) html += QStringLiteral("<td>%1</td>").arg(FModel->data(FModel->index(r, c)).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

void TQVGridView::Print(QPrinter& APrinter, const QString& ATitle) const {
  QTextDocument document;
  document.setHtml(HtmlTable(ATitle));
  document.print(&APrinter);
}

void TQVGridView::PrintToPdf(const QString& AFileName, const QString& ATitle) const {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(AFileName);
  Print(printer, ATitle);
}
