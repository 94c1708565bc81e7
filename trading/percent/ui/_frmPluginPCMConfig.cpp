/*
 * Builds the settings window as a vertical splitter. The upper half holds a read-only product-type
 * grid, a detail viewer with one editor per TPCMConfig::DetailFields entry and an info label. The
 * lower half holds the ordered calculation-row grid and its buttons. A field with a value list
 * gets a combo box; any other field gets a TQVFieldEdit that writes only confirmed input. Every
 * write goes through Run, which shows an Exception through the host main interface. While
 * ShowDetail loads values, FShowingDetail stops the field edits from writing them back.
 * OnHandlerSplitVisibleChanged refreshes both the columns and the viewer.
 */
#include "trading/percent/ui/_frmPluginPCMConfig.h"

#include "trading/percent/_PCMConfig.h"
#include "trading/shared/ChoiceDelegate.h"
#include "trading/shared/FormParts.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TradingForms;

// Registers the form by its class name with a factory that creates it for a plugin and a parent
// widget.
const TPluginFormClass TfrmPluginPCMConfig::ClassRef{
    "TfrmPluginPCMConfig", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPCMConfig(APlugin, AParent); }};

// FConfig is built first because the grids and the detail editors read its record sets and value
// lists during construction.
TfrmPluginPCMConfig::TfrmPluginPCMConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FConfig(std::make_unique<TPCMConfig>(HostDatabaseRef())) {
  setObjectName(QStringLiteral("frmPluginPCMConfig"));
  auto* splitter = new QSplitter(Qt::Vertical, this);
  auto* upper = new QWidget(splitter);
  grpProducts = new QGroupBox(upper);
  gvProducts = NewGrid(QStringLiteral("gvProducts"), FConfig->ProductTypes(), grpProducts);
  gvProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);  // the viewer edits the settings
  (new QVBoxLayout(grpProducts))->addWidget(gvProducts);

  // cxQVDetailViewer1: the current product type's settings, written as they are changed.
  grpDetail = new QGroupBox(upper);
  grpDetail->setObjectName(QStringLiteral("cxQVDetailViewer1"));
  auto* detail = new QFormLayout(grpDetail);
  // Each field gets a label and an editor in one form row, and both are kept in the hashes by
  // field name for SetLanguage and ShowDetail.
  for (const QString& field : TPCMConfig::DetailFields) {
    auto* label = new QLabel(grpDetail);
    QWidget* edit = nullptr;
    const TChoiceList choices = FConfig->ValueList(field);
    if (!choices.isEmpty()) {
      auto* combo = new QComboBox(grpDetail);
      for (const auto& choice : choices)
        combo->addItem(choice.second, choice.first);
      // QComboBox::activated is emitted only by user interaction, so ShowDetail's setCurrentIndex
      // never writes back, and no FShowingDetail guard is needed here.
      connect(combo, &QComboBox::activated, this, [this, combo, field] {
        Run([this, combo, field] { FConfig->SetProductTypeValue(field, combo->currentData()); });
      });
      edit = combo;
    } else {
      // Stored when the clerk confirms the text (TQVFieldEdit); moved on elsewhere in the window, it stays
      // typed in its edit, a pending change of the form.
      auto* line = new TQVFieldEdit(HostDatabaseRef().Catalogue().Field(FConfig->ProductTypes().SchemaName(), field), {}, grpDetail);
      line->CaptionLabel()->hide();
      connect(line, &TQVFieldEdit::ValueChanged, this, [this, line, field](const QVariant& AValue) {
        // Ignores the values that ShowDetail pushes in with SetValue.
        if (FShowingDetail)
          return;
        if (!line->ChangeConfirmed()) {
          line->KeepTyped();
          return;
        }
        // stored becomes true only when SetProductTypeValue returned without throwing; an invalid
        // (cleared) value is written as an empty string.
        bool stored = false;
        Run([&] {
          FConfig->SetProductTypeValue(field, AValue.isValid() ? AValue : QVariant(QString()));
          stored = true;
        });
        if (!stored)
          line->KeepTyped();  // refused: the text stays to be corrected
      });
      edit = line;
    }
    edit->setObjectName(field);
    FDetailEdits.insert(field, edit);
    FDetailLabels.insert(field, label);
    detail->addRow(label, edit);
  }
  nfoBookingCaption = new QLabel(upper);
  nfoBookingCaption->setObjectName(QStringLiteral("nfoBookingCaption"));
  auto* upperLayout = new QHBoxLayout(upper);
  upperLayout->addWidget(grpProducts, 1);
  upperLayout->addWidget(grpDetail, 1);
  upperLayout->addWidget(nfoBookingCaption);

  grpCalc = new QGroupBox(splitter);
  btnUp = NewButton(QStringLiteral("btnUp"), grpCalc);
  btnDown = NewButton(QStringLiteral("btnDown"), grpCalc);
  btnAdd = NewButton(QStringLiteral("btnAdd"), grpCalc);
  btnCopy = NewButton(QStringLiteral("btnCopy"), grpCalc);
  btnDelete = NewButton(QStringLiteral("btnDelete"), grpCalc);
  gvCalcSettings = NewGrid(QStringLiteral("gvCalcSettings"), FConfig->CalcSettings(), grpCalc);
  // Sorting stays off so the grid shows the record set's own order, which Up and Down change.
  gvCalcSettings->setSortingEnabled(false);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnAdd, btnCopy, btnDelete, btnUp, btnDown})
    buttons->addWidget(button);
  buttons->addStretch();
  auto* calc = new QVBoxLayout(grpCalc);
  calc->addLayout(buttons);
  calc->addWidget(gvCalcSettings, 1);
  lblReadOnly = new QLabel(this);
  lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
  lblReadOnly->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblReadOnly);
  layout->addWidget(splitter);

  connect(btnUp, &QToolButton::clicked, this, [this] { Run([this] { FConfig->MoveCalcSetting(TPCMConfig::mdUp); }); });
  connect(btnDown, &QToolButton::clicked, this, [this] { Run([this] { FConfig->MoveCalcSetting(TPCMConfig::mdDown); }); });
  connect(btnAdd, &QToolButton::clicked, this, [this] { Run([this] { FConfig->AddCalcSetting(); }); });
  connect(btnCopy, &QToolButton::clicked, this, [this] { Run([this] { FConfig->CopyCalcSetting(); }); });
  connect(btnDelete, &QToolButton::clicked, this, [this] { Run([this] { FConfig->DeleteCalcSetting(); }); });
  // The trader-split flag changes which column is visible, and the viewer is reloaded along with
  // it.
  FConfig->OnHandlerSplitVisibleChanged = [this](bool) {
    ShowCalcColumns();
    ShowDetail();
  };
  ApplyReadOnly();
}

// FConfig is destroyed before the base QWidget deletes the child grids, so the callback is cleared
// and the grids detached here.
TfrmPluginPCMConfig::~TfrmPluginPCMConfig() {
  FConfig->OnHandlerSplitVisibleChanged = nullptr;
  gvCalcSettings->SetRecordSet(nullptr);
  gvProducts->SetRecordSet(nullptr);
}

void TfrmPluginPCMConfig::SetLanguage() {
  FConfig->SetLanguage(TCVBLang::ActiveLanguage());
  const TCVBLang& lang = FConfig->Lang();
  const auto text = [&lang](const char* AKey) { return lang.Text(QLatin1String(AKey)); };
  setWindowTitle(text("IDS_ConfigTitle"));
  grpProducts->setTitle(text("IDS_PRODUCTS"));
  grpCalc->setTitle(text("IDS_PAGECALC"));
  btnUp->setText(text("IDS_UP"));
  btnDown->setText(text("IDS_DOWN"));
  btnAdd->setText(text("IDS_NEW"));
  btnCopy->setText(text("IDS_COPY"));
  btnDelete->setText(text("IDS_DELETE"));
  nfoBookingCaption->setText(FConfig->InfoText());
  for (const QString& field : TPCMConfig::DetailFields)
    FDetailLabels.value(field)->setText(lang.Text(QStringLiteral("IDS_F_") + field));
  for (const QString& field : TPCMConfig::DetailFields)
    if (auto* combo = qobject_cast<QComboBox*>(FDetailEdits.value(field))) {
      const TChoiceList choices = FConfig->ValueList(field);
      // Captions are replaced by position. This assumes ValueList returns the choices in the same
      // order the constructor added them; the bound on count ignores any extra entries.
      for (int i = 0; i < choices.size() && i < combo->count(); ++i)
        combo->setItemText(i, choices[i].second);
    }
  gvProducts->RecordSetModel()->LanguageChanged();
  gvCalcSettings->RecordSetModel()->LanguageChanged();
  ApplyReadOnly();
}

void TfrmPluginPCMConfig::ApplyReadOnly() {
  const QString reason = FConfig->ReadOnlyReason();
  lblReadOnly->setText(reason);
  lblReadOnly->setVisible(!reason.isEmpty());
  if (reason.isEmpty()) return;
  for (QToolButton* button : {btnAdd, btnCopy, btnDelete, btnUp, btnDown}) button->setEnabled(false);
  // ShowDetail also checks the reason, so the viewer stays disabled when the current product type
  // changes.
  grpDetail->setEnabled(false);
}

void TfrmPluginPCMConfig::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  Run([this] { FConfig->AfterShow(); });
  const TQVRecordSet& products = FConfig->ProductTypes();
  for (int i = 0; i < products.FieldCount(); ++i)
    gvProducts->setColumnHidden(i, products.FieldName(i) != QLatin1String("descr"));
  ShowCalcColumns();
  ShowDetail();
}

// The viewer shows the current product type's settings.
void TfrmPluginPCMConfig::ShowDetail() {
  FShowingDetail = true;
  const TQVRecordSet& products = FConfig->ProductTypes();
  // An inactive record set gives -1, so every editor is cleared: a combo box gets index -1 and a
  // field edit gets an invalid value.
  const int recNo = products.Active() ? products.ActiveRecNo() : -1;
  grpDetail->setEnabled(recNo >= 0 && FConfig->ReadOnlyReason().isEmpty());
  for (const QString& field : TPCMConfig::DetailFields) {
    const QVariant value = recNo >= 0 ? products.Value(recNo, field) : QVariant();
    if (auto* combo = qobject_cast<QComboBox*>(FDetailEdits.value(field)))
      combo->setCurrentIndex(value.isNull() ? -1 : combo->findData(value.toLongLong()));
    else if (auto* line = qobject_cast<TQVFieldEdit*>(FDetailEdits.value(field)))
      line->SetValue(value);
  }
  FShowingDetail = false;
}

void TfrmPluginPCMConfig::Run(const std::function<void()>& ACommand) {
  try {
    ACommand();
  } catch (const Exception& e) {
    // Without a main interface, the error is dropped silently.
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, e.Message());
  }
}

// The calculation rows' columns (known once they are read): the list columns by their texts, the keys, the
// product type and the order hidden, the trader split as the product type says.
void TfrmPluginPCMConfig::ShowCalcColumns() {
  const TQVRecordSet& rows = FConfig->CalcSettings();
  // A delegate is installed only on a column that has none yet, so repeated calls never stack or
  // replace delegates.
  for (const QString& field : {QStringLiteral("percentmode"), QStringLiteral("bookingmode")})
    if (const int index = rows.IndexOfField(field); index >= 0 && !gvCalcSettings->itemDelegateForColumn(index))
      gvCalcSettings->setItemDelegateForColumn(index, new TChoiceDelegate(FConfig->ValueList(field), gvCalcSettings));
  for (const QString& field : {QStringLiteral("id"), TCatalogueSchema::RowVersionField(), QStringLiteral("producttypeid"), QStringLiteral("calcorder")})
    if (const int index = rows.IndexOfField(field); index >= 0)
      gvCalcSettings->setColumnHidden(index, true);
  // The trader-split column follows HandlerSplitVisible on every call, including calls from
  // OnHandlerSplitVisibleChanged.
  if (const int index = rows.IndexOfField(QStringLiteral("handlersplit")); index >= 0)
    gvCalcSettings->setColumnHidden(index, !FConfig->HandlerSplitVisible());
}
