/*
 * Builds the dealed-volume settings form: a caption above a single tab that holds one editor grid,
 * bound to the editor's Settings record set. SetLanguage fills in the caption, the tab text and
 * the grid's language-dependent parts. Data is loaded only on the first show, inside
 * RunShowingFormErrors. ClassRef registers a factory under the class name.
 */
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

// FEditor dereferences dmCalvaneMain, so the data module must exist before this form is built.
// gvSettings is parented to PageControl, which works only because PageControl is declared, and so
// initialised, before gvSettings.
TfrmNWMDealedVolumeSettings::TfrmNWMDealedVolumeSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FEditor(*dmCalvaneMain), lblCaption(new QLabel(this)), PageControl(new QTabWidget(this)),
      gvSettings(new TQVGridView(PageControl)) {
  setObjectName(QStringLiteral("frmNWMDealedVolumeSettings"));
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  SetCaptionFont(*lblCaption);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  gvSettings->setObjectName(QStringLiteral("gvSettings"));
  auto* page = new QWidget(PageControl);
  page->setObjectName(QStringLiteral("tbsSettings"));
  (new QVBoxLayout(page))->addWidget(gvSettings);
  // The tab starts without text; SetLanguage sets the text of tab 0, so this page must stay the
  // first tab.
  PageControl->addTab(page, QString());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblCaption);
  layout->addWidget(PageControl, 1);

  SetUpCalvaneEditorGrid(*gvSettings);
  gvSettings->SetRecordSet(&FEditor.Settings());
  gvSettings->SetColumns({QStringLiteral("producttypedbid"), QStringLiteral("inclleverage"), QStringLiteral("dvolfactor"),
                          QStringLiteral("periodintervalmode"), QStringLiteral("periodstartmode"), QStringLiteral("periodendmode"),
                          QStringLiteral("minperiodinterval"), QStringLiteral("maxperiodinterval")});
  gvSettings->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvSettings->SetNavigatorVisible(true);
  // The navigator is shown without its copy button, while several rows can still be selected.
  gvSettings->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  SetLanguage();
}

TfrmNWMDealedVolumeSettings::~TfrmNWMDealedVolumeSettings() = default;

void TfrmNWMDealedVolumeSettings::SetLanguage() {
  lblCaption->setText(CalvaneText("FRM_DVOLCAPTION"));
  PageControl->setTabText(0, CalvaneText("FRM_DVOLPAGE"));
  gvSettings->RecordSetModel()->LanguageChanged();
}

void TfrmNWMDealedVolumeSettings::AfterShow(bool AFirst) {
  // Later shows skip loading, so the rows already in the grid, and any edits, stay as they are.
  if (!AFirst) return;
  RunShowingFormErrors([this] {
    FEditor.Load();
    // Columns are sized after Load so that their widths fit the loaded values rather than the
    // empty grid.
    gvSettings->resizeColumnsToContents();
  });
}

const TPluginFormClass TfrmNWMDealedVolumeSettings::ClassRef{
    "TfrmNWMDealedVolumeSettings",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmNWMDealedVolumeSettings(APlugin, AParent); }};
