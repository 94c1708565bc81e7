/*
 * Puts a TCustomUserACLSettings page on screen as a host form and access-list configuration
 * control. A one-column grid shows the page's record set with a navigator. Its caption follows the
 * page language, and its buttons stay disabled while no user is chosen. The host passes user
 * changes to AssignUserAddressID, which forwards them to the page and shows any error, for example
 * a missing administrator right. The two subclasses only choose the society or agency page and
 * register a factory under the form's class name.
 */
#include "plugins/src/persons-ui/_frmPluginUserACLSettingsWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QVBoxLayout>

// The grid shows only the list field. The caption translator replaces that field's caption with
// the page's ColumnCaption, so a language change only needs the model to re-read its captions. The
// host's format settings are applied only when the main interface is present. The copy and edit
// buttons are hidden.
TCustomUserACLSettingsWidget::TCustomUserACLSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent,
                                                           std::unique_ptr<TCustomUserACLSettings> AForm)
    : TPluginForm(APlugin, AParent), FForm(std::move(AForm)), gvList(new TQVGridView(this)) {
  gvList->setObjectName(QStringLiteral("gvList"));
  gvList->SetRecordSet(&FForm->List());
  gvList->SetColumns({FForm->ListField()});
  gvList->horizontalHeader()->setStretchLastSection(true);  // the one column takes the width
  gvList->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvList->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    return AField == FForm->ListField() ? FForm->ColumnCaption() : ACaption;
  };
  if (IMainInterface* main = HostMainInterface()) gvList->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  gvList->SetNavigatorVisible(true);
  gvList->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  gvList->SetNavigatorButtonVisible(TQVGridView::nbEdit, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(gvList);
  // The list is closed until the host names a user.
  gvList->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    // With a user id of 0 or less every navigator button is disabled, including those the grid
    // just enabled.
    if (FForm->UserAddressID() > 0) return;
    for (int button = 0; button < TQVGridView::nbCount; ++button)
      if (QAbstractButton* navigator = AGrid->NavigatorButton(button)) navigator->setEnabled(false);
  };
}

TCustomUserACLSettingsWidget::~TCustomUserACLSettingsWidget() {
  // The handler captures this and is removed before the grid goes away. The grid is deleted in the
  // body because FForm, which owns the record set, is destroyed only after it.
  gvList->OnUpdateButtonsStates = nullptr;
  delete gvList;  // before the record set it shows
}

void TCustomUserACLSettingsWidget::SetLanguage() {
  // Takes the language of the persons forms, then refreshes the window title and the grid
  // captions.
  FForm->SetLanguage(PersonsFormLanguage());
  setWindowTitle(FForm->Caption());
  gvList->RecordSetModel()->LanguageChanged();
}

void TCustomUserACLSettingsWidget::SaveFormData() {
  TQVRecordSet& list = FForm->List();
  // Only a row in edit or insert state is posted. A rejected row shows its message instead of
  // throwing out of the save.
  if (list.State() == rsEdit || list.State() == rsInsert) RunShowingErrors([&list] { list.Post(); });
}

void TCustomUserACLSettingsWidget::AssignUserAddressID(qint64 AAddressID) {
  // Errors, such as a non-administrator opening a list, are shown. The button states are still
  // updated afterwards, so they follow whatever id the page now holds.
  RunShowingErrors([this, AAddressID] { FForm->AssignUserAddressID(AAddressID); });
  gvList->UpdateButtonsStates();
}

TfrmPluginSocietyUserACLSettingsWidget::TfrmPluginSocietyUserACLSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TCustomUserACLSettingsWidget(APlugin, AParent, std::make_unique<TfrmPluginSocietyUserACLSettings>()) {
  setObjectName(QStringLiteral("frmPluginSocietyUserACLSettings"));
  // Called here so the title and captions are set before the host shows the page.
  SetLanguage();
}

TfrmPluginAgencyUserACLSettingsWidget::TfrmPluginAgencyUserACLSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TCustomUserACLSettingsWidget(APlugin, AParent, std::make_unique<TfrmPluginAgencyUserACLSettings>()) {
  setObjectName(QStringLiteral("frmPluginAgencyUserACLSettings"));
  SetLanguage();
}

// Registers the form's class name with a factory that builds the widget for a plugin and parent.
const TPluginFormClass TfrmPluginSocietyUserACLSettingsWidget::ClassRef{
    "TfrmPluginSocietyUserACLSettings",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginSocietyUserACLSettingsWidget(APlugin, AParent); }};

const TPluginFormClass TfrmPluginAgencyUserACLSettingsWidget::ClassRef{
    "TfrmPluginAgencyUserACLSettings",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginAgencyUserACLSettingsWidget(APlugin, AParent); }};
