#include "host/ui/QVGridView.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGroupHeaderView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QTextDocument>
#include <QToolButton>

TQVGridView::TQVGridView(QWidget* AParent)
    : QTableView(AParent), FModel(new TQVRecordSetModel(nullptr, this)), FHeader(new TQVGroupHeaderView(this)) {
  setHorizontalHeader(FHeader);
  setModel(FModel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  FHeader->setSectionsMovable(true);
  FHeader->setSectionsClickable(true);
  FHeader->setHighlightSections(true);
  FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FHeader, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
    QMenu* menu = CreateHeaderMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(FHeader->mapToGlobal(APos));
  });
  FSaveTimer.setSingleShot(true);
  FSaveTimer.setInterval(500);
  connect(&FSaveTimer, &QTimer::timeout, this, &TQVGridView::SaveNow);
  connect(FHeader, &QHeaderView::sectionResized, this, &TQVGridView::ScheduleSave);
  connect(FHeader, &QHeaderView::sectionMoved, this, &TQVGridView::ScheduleSave);
  connect(FModel, &TQVRecordSetModel::ActiveRowChanged, this, &TQVGridView::FollowActiveRow);
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, &TQVGridView::BeforeReset);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TQVGridView::AfterReset);
}

TQVGridView::~TQVGridView() {
  if (FSaveTimer.isActive()) SaveNow();
}

void TQVGridView::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  if (FSaveTimer.isActive()) SaveNow();
  FKept.Columns.clear();
  FModel->SetRecordSet(ARecordSet);
  AfterReset();
}

void TQVGridView::BeforeReset() {
  TQVCustomRecordSet* rs = RecordSet();
  if (FSaveTimer.isActive()) SaveNow();
  FKept = rs && rs->Active() ? Settings() : TGridSettings();
}

void TQVGridView::AfterReset() {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  // The header keeps its sections only while the number of columns stays: the columns come back as they
  // were (by field), else as the user stored them.
  TGridSettings settings = FKept;
  FKept.Columns.clear();
  if (settings.Columns.isEmpty() && FUserSettings) settings.Load(*FUserSettings, FGridName);
  FApplying = true;
  ApplySettings(settings);
  FApplying = false;
  ApplyGroups();
  FollowActiveRow(rs->RecNo());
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
  if (FSyncing || !rs || !ACurrent.isValid()) return;
  if ((rs->State() == rsEdit || rs->State() == rsInsert) && ACurrent.row() != rs->RecNo()) {
    // Leaving a row that is being edited or appended posts it; a refused post keeps the user on it.
    try {
      rs->Post();
    } catch (const Exception& e) {
      ShowError(e.Message());
      FollowActiveRow(rs->RecNo());
      return;
    }
  }
  if (rs->State() != rsBrowse || ACurrent.row() >= rs->RecordCount()) return;
  FSyncing = true;
  rs->SetRecNo(ACurrent.row());
  FSyncing = false;
}

void TQVGridView::keyPressEvent(QKeyEvent* AEvent) {
  TQVCustomRecordSet* rs = RecordSet();
  const bool editable = editTriggers() != QAbstractItemView::NoEditTriggers && rs && rs->Active() && !rs->ReadOnly();
  if (state() != QAbstractItemView::EditingState && AEvent->modifiers() == Qt::NoModifier && editable) {
    switch (AEvent->key()) {
      case Qt::Key_Insert:
        DoAction(rsactAppend);
        return;
      case Qt::Key_Delete:
        DoAction(rsactDelete);
        return;
      case Qt::Key_Escape:
        if (rs->State() == rsEdit || rs->State() == rsInsert) {
          rs->Cancel();
          return;
        }
        break;
      default:
        break;
    }
  }
  QTableView::keyPressEvent(AEvent);
}

void TQVGridView::ShowError(const QString& AMessage) const {
  if (FModel->OnError) FModel->OnError(AMessage);
  else if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}

bool TQVGridView::DoAction(int AAction) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return false;
  try {
    switch (AAction) {
      case rsactAppend: {
        if (rs->State() == rsEdit || rs->State() == rsInsert) rs->Post();
        rs->Append();
        const int row = FModel->rowCount() - 1;
        for (int visual = 0; visual < FHeader->count(); ++visual) {
          const QModelIndex cell = FModel->index(row, FHeader->logicalIndex(visual));
          if (FHeader->isSectionHidden(cell.column()) || !(FModel->flags(cell) & Qt::ItemIsEditable)) continue;
          setCurrentIndex(cell);
          edit(cell);
          break;
        }
        return true;
      }
      case rsactDelete: {
        if (rs->State() == rsInsert) {  // the row being appended is dropped
          rs->Cancel();
          return true;
        }
        if (rs->State() == rsEdit) rs->Cancel();
        if (rs->Eof()) return false;
        if (!rs->IsRecordUserWriteable(rs->RecNo()))
          throw Exception(QStringLiteral("This row may not be deleted: it cannot be changed"));
        if (!rs->TrackChanges()) {
          IMainInterface* main = HostMainInterface();
          if (main && main->Messages()->MessageDlg(QStringLiteral("Delete the current row?"), mtConfirmation, mbYes | mbNo) != mrYes)
            return false;
        }
        rs->Delete();
        return true;
      }
      case rsactEdit: {
        if (rs->State() == rsInsert) return true;
        if (rs->State() == rsBrowse) {
          if (rs->Eof()) return false;
          if (!rs->IsRecordUserWriteable(rs->RecNo()))
            throw Exception(QStringLiteral("This row may not be changed"));
          rs->Edit();
        }
        QModelIndex cell = currentIndex();
        if (!cell.isValid() || !(FModel->flags(cell) & Qt::ItemIsEditable)) {
          for (int visual = 0; visual < FHeader->count(); ++visual) {
            const QModelIndex other = FModel->index(rs->RecNo(), FHeader->logicalIndex(visual));
            if (FHeader->isSectionHidden(other.column()) || !(FModel->flags(other) & Qt::ItemIsEditable)) continue;
            cell = other;
            break;
          }
        }
        if (cell.isValid() && (FModel->flags(cell) & Qt::ItemIsEditable)) {
          setCurrentIndex(cell);
          edit(cell);
        }
        return true;
      }
      default:
        throw Exception(QStringLiteral("Unknown grid action %1").arg(AAction));
    }
  } catch (const Exception& e) {
    ShowError(e.Message());
    return false;
  }
}

int TQVGridView::AddUserButton(const QString& ACaption, int AAction, int ATag, const QKeySequence& AKey) {
  if (!FButtonBar) {
    FButtonBar = new QWidget(this);
    auto* layout = new QHBoxLayout(FButtonBar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addStretch();
    FButtonBar->show();
  }
  auto* action = new QAction(ACaption, this);
  if (!AKey.isEmpty()) {
    action->setShortcut(AKey);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  addAction(action);
  connect(action, &QAction::triggered, this, [this, AAction, ATag] {
    if (AAction != 0) DoAction(AAction);
    else if (OnUserButtonClick) OnUserButtonClick(this, ATag);
  });
  auto* button = new QToolButton(FButtonBar);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setDefaultAction(action);
  auto* layout = static_cast<QHBoxLayout*>(FButtonBar->layout());
  layout->insertWidget(layout->count() - 1, button);
  FButtons.append(button);
  updateGeometries();
  return FButtons.size() - 1;
}

void TQVGridView::updateGeometries() {
  QTableView::updateGeometries();
  if (!FButtonBar) return;
  // The button bar sits under the rows, inside the grid's frame.
  const QMargins margins = viewportMargins();
  const int height = FButtonBar->sizeHint().height();
  if (margins.bottom() != height) setViewportMargins(margins.left(), margins.top(), margins.right(), height);
  const QRect rows = viewport()->geometry();
  FButtonBar->setGeometry(rows.left() - margins.left(), rows.bottom() + 1, rows.width() + margins.left(), height);
}

void TQVGridView::SetColumnGroups(const QList<TColumnGroup>& AGroups) {
  FColumnGroups = AGroups;
  ApplyGroups();
  updateGeometries();
}

void TQVGridView::ApplyGroups() {
  TQVCustomRecordSet* rs = RecordSet();
  QList<TQVGroupHeaderView::TGroup> groups;
  if (rs && rs->Active()) {
    for (const TColumnGroup& group : FColumnGroups) {
      TQVGroupHeaderView::TGroup sections{group.Caption, {}};
      for (const QString& field : group.Fields)
        if (const int logical = rs->IndexOfField(field); logical >= 0) sections.Sections << logical;
      groups << sections;
    }
  }
  FHeader->SetGroups(groups);
}

// --- Settings and named views ---

void TQVGridView::SetSettingsStores(TSettingsStore* AUserSettings, TSettingsStore* AGlobalSettings, const QString& AGrid) {
  if (FSaveTimer.isActive()) SaveNow();
  FUserSettings = AUserSettings;
  FGlobalSettings = AGlobalSettings;
  FGridName = AGrid;
  FKept.Columns.clear();
  AfterReset();
}

void TQVGridView::ScheduleSave() {
  if (!FApplying && FUserSettings && RecordSet() && RecordSet()->Active()) FSaveTimer.start();
}

void TQVGridView::SaveNow() {
  FSaveTimer.stop();
  TQVCustomRecordSet* rs = RecordSet();
  if (!FUserSettings || !rs || !rs->Active()) return;
  Settings().Save(*FUserSettings, FGridName);
}

bool TQVGridView::MayShareViews() const {
  const TUserAccess* user = TUserAccess::Current();
  return FGlobalSettings && user && user->IsAdministrator();
}

void TQVGridView::SaveView(const QString& AName, bool AForAll) {
  if (AName.trimmed().isEmpty()) throw Exception(QStringLiteral("A view needs a name"));
  if (!FUserSettings) throw Exception(QStringLiteral("This grid keeps no settings"));
  if (AForAll && !MayShareViews()) throw Exception(QStringLiteral("Only administrators may save views for all users"));
  TGridSettings::SavePreset(AForAll ? *FGlobalSettings : *FUserSettings, FGridName, AName.trimmed(), Settings());
}

bool TQVGridView::LoadView(const QString& AName) {
  if (!FUserSettings) return false;
  TGridSettings settings;
  if (!TGridSettings::LoadPreset(*FUserSettings, FGlobalSettings ? *FGlobalSettings : *FUserSettings, FGridName, AName, settings))
    return false;
  ApplySettings(settings);
  SaveNow();
  return true;
}

void TQVGridView::DeleteView(const QString& AName, bool AForAll) {
  if (!FUserSettings) return;
  if (AForAll && !MayShareViews()) throw Exception(QStringLiteral("Only administrators may delete views for all users"));
  TGridSettings::DeletePreset(AForAll ? *FGlobalSettings : *FUserSettings, FGridName, AName);
}

void TQVGridView::ResetColumns() {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  for (int logical = 0; logical < FHeader->count(); ++logical) {
    FHeader->moveSection(FHeader->visualIndex(logical), logical);
    FHeader->setSectionHidden(logical, false);
    FHeader->resizeSection(logical, FHeader->defaultSectionSize());
  }
  SaveNow();
}

void TQVGridView::SaveViewAs(bool AForAll) {
  bool ok = false;
  const QString name = QInputDialog::getText(this, AForAll ? QStringLiteral("Save view for all users") : QStringLiteral("Save view"),
                                             QStringLiteral("Name of the view:"), QLineEdit::Normal, {}, &ok);
  if (!ok) return;
  try {
    SaveView(name, AForAll);
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
}

QMenu* TQVGridView::CreateHeaderMenu(QWidget* AParent) {
  auto* menu = new QMenu(AParent);
  menu->setObjectName(QStringLiteral("gridHeaderMenu"));
  TQVCustomRecordSet* rs = RecordSet();
  if (rs && rs->Active()) {
    int shown = 0;
    for (int logical = 0; logical < FHeader->count(); ++logical) shown += FHeader->isSectionHidden(logical) ? 0 : 1;
    for (int visual = 0; visual < FHeader->count(); ++visual) {
      const int logical = FHeader->logicalIndex(visual);
      QAction* column = menu->addAction(FModel->headerData(logical, Qt::Horizontal).toString());
      column->setCheckable(true);
      column->setChecked(!FHeader->isSectionHidden(logical));
      column->setEnabled(FHeader->isSectionHidden(logical) || shown > 1);  // one column stays
      connect(column, &QAction::toggled, this, [this, logical](bool AShown) {
        FHeader->setSectionHidden(logical, !AShown);
        if (AShown && FHeader->sectionSize(logical) == 0) FHeader->resizeSection(logical, FHeader->defaultSectionSize());
        ScheduleSave();
      });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Reset columns")), &QAction::triggered, this, &TQVGridView::ResetColumns);
  }
  if (!FUserSettings) return menu;
  menu->addSeparator();
  QMenu* views = menu->addMenu(QStringLiteral("Views"));
  const QStringList names = TGridSettings::PresetNames(*FUserSettings, FGlobalSettings ? *FGlobalSettings : *FUserSettings, FGridName);
  for (const QString& name : names)
    connect(views->addAction(name), &QAction::triggered, this, [this, name] { LoadView(name); });
  views->setEnabled(!names.isEmpty());
  connect(menu->addAction(QStringLiteral("Save view as...")), &QAction::triggered, this, [this] { SaveViewAs(false); });
  if (MayShareViews())
    connect(menu->addAction(QStringLiteral("Save view for all users as...")), &QAction::triggered, this, [this] { SaveViewAs(true); });
  QMenu* remove = menu->addMenu(QStringLiteral("Delete view"));
  for (const QString& name : TGridSettings::PresetNames(*FUserSettings, *FUserSettings, FGridName))
    connect(remove->addAction(name), &QAction::triggered, this, [this, name] { DeleteView(name, false); });
  if (MayShareViews()) {
    for (const QString& name : TGridSettings::PresetNames(*FGlobalSettings, *FGlobalSettings, FGridName))
      connect(remove->addAction(name + QStringLiteral(" (all users)")), &QAction::triggered, this, [this, name] {
        try {
          DeleteView(name, true);
        } catch (const Exception& e) {
          ShowError(e.Message());
        }
      });
  }
  remove->setEnabled(!remove->isEmpty());
  return menu;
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
