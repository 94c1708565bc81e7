#include "host/ui/QVRecordEditorWindow.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/data/WriteRights.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFormDesigner.h"
#include "host/framework/TypedNumbers.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVDesignedFormWidget.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/UiTexts.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

TQVRecordEditorWindow::TQVRecordEditorWindow(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender,
                                             QWidget* AParent)
    : QDialog(AParent), FEditor(ARecordSet, ASender), FError(new QLabel(this)), FReadOnly(new QLabel(this)) {
  const TCatalogueSchema& schema = ARecordSet.Database().Catalogue().Schema(ARecordSet.SchemaName());
  FSchemaName = schema.Name;
  // The fields and the designed form scroll; the error and the buttons stay below them, always on screen.
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("RecordScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  // A user without the table's write right sees the row, read-only, and why.
  FReadOnlyReason = ChangeRefusal(FEditor.RecordSet().Database(), FEditor.RecordSet().SchemaName());
  FReadOnly->setObjectName(QStringLiteral("RecordReadOnly"));
  FReadOnly->setWordWrap(true);
  FReadOnly->setVisible(!FReadOnlyReason.isEmpty());
  outer->addWidget(FReadOnly);
  LoadDesignedForm();
  for (const QString& name : FEditor.ReadOnlyFields() + ShownFields()) {
    const TCatalogueField* field = schema.FindField(name);
    if (!field) continue;
    auto* edit = new TQVFieldEdit(*field, {}, this);
    if (IMainInterface* main = HostMainInterface()) edit->SetFormatSettings(main->FormatSettings());
    edit->SetReadOnly(!FReadOnlyReason.isEmpty() || FEditor.ReadOnlyFields().contains(name));
    edit->setObjectName(name);
    layout->addWidget(edit);
    FEdits << edit;
    connect(edit, &TQVFieldEdit::ValueChanged, this, [this, edit](const QVariant& AValue) {
      if (FShowing) return;
      QVariant value;
      try {
        value = TypedValue(edit, AValue);
      } catch (const Exception& e) {
        FError->setText(e.Message());  // the user's text stays to be corrected, still pending
        if (edit->TypedKind()) edit->KeepTyped();
        return;
      }
      try {
        FEditor.SetValue(edit->FieldName(), value);
        FChanged = true;
        FError->clear();
      } catch (const Exception& e) {
        FError->setText(e.Message());
      }
      ShowValues();  // the field rules may have changed other fields
    });
  }
  AddDesignedForm(layout);
  if (FDesignedWidget && !FReadOnlyReason.isEmpty()) FDesignedWidget->setEnabled(false);
  if (!FDesignedWidget) layout->addStretch();
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  FError->setObjectName(QStringLiteral("RecordError"));
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00020"));
  outer->addWidget(FError);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  SetTextKey(buttons->button(QDialogButtonBox::Ok), QStringLiteral("OK"));
  SetTextKey(buttons->button(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
  FOk = buttons->button(QDialogButtonBox::Ok);
  FOk->setEnabled(FReadOnlyReason.isEmpty());
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  outer->addWidget(buttons);
  ApplyLanguage();
  FitToScreen(content, buttons);
  if (ASender && (ASender->X || ASender->Y)) move(ASender->X, ASender->Y);
  ShowValues();
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, &TQVRecordEditorWindow::ApplyLanguage);
}

TQVRecordEditorWindow::~TQVRecordEditorWindow() {
  // The components' widgets go before the components.
  delete FDesignedWidget;
  FDesigned.reset();
}

void TQVRecordEditorWindow::ApplyLanguage() {
  // The modules set the catalogue's captions for the language; the window reads them again.
  const TCatalogueSchema* schema = FEditor.RecordSet().Database().Catalogue().FindSchema(FSchemaName);
  if (!schema) return;
  if (!FReadOnlyReason.isEmpty()) {
    FReadOnlyReason = ChangeRefusal(FEditor.RecordSet().Database(), FEditor.RecordSet().SchemaName());
    FReadOnly->setText(FReadOnlyReason);
  }
  const TCatalogue& catalogue = FEditor.RecordSet().Database().Catalogue();
  const QString title = catalogue.Caption(FSchemaName, QString());
  setWindowTitle(title.isEmpty() ? schema->Name : title);
  for (TQVFieldEdit* edit : FEdits)
    if (const TCatalogueField* field = schema->FindField(edit->FieldName())) {
      const QString caption = catalogue.Caption(FSchemaName, field->Name);
      edit->CaptionLabel()->setText(caption.isEmpty() ? field->Name : caption);
      // A value list's texts are the language's; a look-up offers the rows this row may name.
      if (const QList<TFieldChoice> choices = FEditor.Choices(field->Name); !choices.isEmpty() || field->IsLookup())
        edit->SetChoices(choices);
    }
}

void TQVRecordEditorWindow::FitToScreen(QWidget* AContent, QWidget* AButtons) {
  // As tall as the fields need, no taller than the screen: the rest scrolls.
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  const QRect available = shownOn->availableGeometry();
  const QMargins margins = layout()->contentsMargins();
  const int spacing = 2 * layout()->spacing();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int width = AContent->sizeHint().width() + margins.left() + margins.right() + scrollBar + spacing;
  const int height = AContent->sizeHint().height() + AButtons->sizeHint().height() + margins.top() + margins.bottom() + spacing;
  resize(qMin(width, available.width() * 9 / 10), qMin(height, available.height() * 9 / 10));
}

TQVFieldEdit* TQVRecordEditorWindow::FieldEdit(const QString& AField) const {
  for (TQVFieldEdit* edit : FEdits)
    if (edit->FieldName().compare(AField, Qt::CaseInsensitive) == 0) return edit;
  return nullptr;
}

void TQVRecordEditorWindow::ShowValues() {
  FShowing = true;
  // Text typed into another field and not handed on yet stays as typed.
  for (TQVFieldEdit* edit : FEdits)
    if (!edit->HasTypedChange()) edit->SetValue(FEditor.Value(edit->FieldName()));
  FShowing = false;
}

QVariant TQVRecordEditorWindow::TypedValue(TQVFieldEdit* AEdit, const QVariant& AValue) {
  if (AValue.typeId() == QMetaType::QDate) return QDateToDateTime(AValue.toDate());
  const TCatalogueField* field = FEditor.RecordSet().Database().Catalogue().Schema(FSchemaName).FindField(AEdit->FieldName());
  return field ? TypedFieldValue(*field, AValue, AEdit->CaptionLabel()->text()) : AValue;
}

void TQVRecordEditorWindow::accept() {
  if (!FReadOnlyReason.isEmpty()) {
    FLastError = FReadOnlyReason;
    FError->setText(FReadOnlyReason);
    return;
  }
  try {
    // An amount typed last is taken; a number field still showing text that is no number is not saved
    // with an older value.
    for (TQVFieldEdit* edit : FEdits) edit->CommitText();
    // A value refused (text that is no number, an emptied amount) stays typed in its edit: not saved
    // with an older value.
    for (TQVFieldEdit* edit : FEdits)
      if (edit->HasTypedChange()) {
        FLastError = FError->text();
        return;
      }
    PostAll();
  } catch (const Exception& e) {
    // The row stays as the user left it: the window stays open. A refusal of the database is said in the
    // user's language.
    FLastError = FormErrorText(e);
    FError->setText(FLastError);
    return;
  }
  FLastError.clear();
  QDialog::accept();
}

bool TQVRecordEditorWindow::HasPendingChanges() const {
  if (!FReadOnlyReason.isEmpty()) return false;
  if (FChanged) return true;
  for (const TQVFieldEdit* edit : FEdits)
    if (edit->HasTypedChange()) return true;
  return false;
}

// Cancel, Esc and closing the window: with changes the user made, asked first (Yes saves as OK does, No
// drops them, Cancel keeps the window with its edits).
void TQVRecordEditorWindow::reject() {
  if (HasPendingChanges()) {
    const int answer = AskSaveBeforeDropping();
    if (answer == mrYes) {
      accept();
      return;
    }
    if (answer != mrNo) return;
  }
  CancelAll();
  done(2);
}

void TQVRecordEditorWindow::LoadDesignedForm() {
  TQVDesignerForm* form = FEditor.Form();
  if (!form)
    return;
  std::optional<TDesignedFormDefinition> definition = TDesignedFormDefinitions::Find(form->Identifier(), form->MainTable());
  if (!definition)
    definition = TDesignedFormDefinitions::Find(QString(), FEditor.RecordSet().SchemaName());
  if (!definition)  // the form's pages over the editor's fields
    definition = TDesignedFormDefinition{form->Identifier(), {}, {}};
  try {
    FDesigned = std::make_unique<TQVDesignedFormEditor>(*form, *definition, FEditor.Fields());
  } catch (const Exception& e) {
    // The row can still be edited with its fields alone.
    FError->setText(e.Message());
  }
}

QStringList TQVRecordEditorWindow::ShownFields() const { return FDesigned ? FDesigned->Fields() : FEditor.Fields(); }

void TQVRecordEditorWindow::AddDesignedForm(QVBoxLayout* ALayout) {
  if (!FDesigned)
    return;
  FDesignedWidget = new TQVDesignedFormWidget(*FDesigned, this);
  ALayout->addWidget(FDesignedWidget, 1);
}

// With a designed form OK saves the components, the pages and the row in one transaction scope.
void TQVRecordEditorWindow::PostAll() {
  if (FDesigned)
    FDesigned->Save([this] { FEditor.Post(); });
  else
    FEditor.Post();
}

void TQVRecordEditorWindow::CancelAll() {
  if (FDesigned)
    FDesigned->Cancel();
  FEditor.Cancel();
}

bool TQtRecordEditorService::EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender,
                                        int AModal, const std::function<void(bool ASaved)>& AOnClose) {
  auto* window = new TQVRecordEditorWindow(ARecordSet, ASender, QApplication::activeWindow());
  if (AModal == rsmNonModal) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QDialog::finished, [AOnClose](int AResult) {
      if (AOnClose) AOnClose(AResult == QDialog::Accepted);
    });
    window->show();
    return true;
  }
  const bool saved = window->exec() == QDialog::Accepted;
  delete window;
  if (AOnClose) AOnClose(saved);
  return saved;
}
