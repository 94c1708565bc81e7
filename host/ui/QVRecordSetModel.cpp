/*
 * Turns the host's rows into Qt table models and turns their values into the texts a grid shows.
 * TQVRecordSetModel registers as a control of a TQVCustomRecordSet, and the set's Notify* calls
 * drive Qt's begin/end pairs and dataChanged. Cell texts come from FieldText (value list, date,
 * look-up, number), and edits go through setData, which writes into the set's edit and posts
 * unless a row is held. TQVDataSourceModel maps the tags of a TCustomDataSource to columns and
 * follows its signals. The free functions format amounts, grid values and editor values for both
 * models.
 */
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/FormErrors.h"
#include "host/ui/UiTexts.h"
#include "host/data/DatabaseRefusal.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/CustomDataSource.h"
#include "host/framework/MainInterface.h"
#include "host/framework/TypedNumbers.h"
#include "host/ui/TypedNumberEdit.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"

#include <QDate>
#include <QDateTime>
#include <QFont>

#include <algorithm>
#include <cmath>

// Digits are counted on the absolute value, so -1234.5 gets the same decimals as 1234.5.
int AmountDecimals(double AValue) {
  const double magnitude = std::fabs(AValue);
  // Infinity and NaN have no digits to count and fall back to the two decimals an amount always
  // has.
  if (!std::isfinite(magnitude)) return 2;
  // whole is the count of digits before the point, with 1 for anything below 1 (log10 is never
  // taken of 0). Example: 1234.5 gives floor(3.09)+1 = 4.
  const int whole = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
  // 15 significant digits less those before the point, kept between 2 and 10. Example: 1234.5
  // gives min(11, 10) = 10, and 1e14 (15 whole digits) gives 2.
  const int most = std::clamp(15 - whole, 2, 10);
  const QString text = QString::number(magnitude, 'f', most);
  int decimals = most;
  while (decimals > 2 && text.at(text.size() - 1 - (most - decimals)) == u'0') --decimals;
  return decimals;
}

// A negative ADecimals means "as many as the value needs". The pattern is "#,##0." with one '0'
// per decimal, so 2 gives "#,##0.00".
QString FormatAmount(double AValue, const TFormatSettings& ASettings, int ADecimals) {
  const int decimals = ADecimals < 0 ? AmountDecimals(AValue) : ADecimals;
  return FormatFloat(QStringLiteral("#,##0.") + QString(decimals, u'0'), AValue, ASettings);
}

// Invalid and Null values both show as nothing.
QString FormatGridValue(const QVariant& AValue, const TFormatSettings& ASettings, bool ADateOnly) {
  if (!AValue.isValid() || AValue.isNull()) return {};
  switch (AValue.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      // Floating values get the decimals AmountDecimals finds for each value, so one column may
      // mix 2 and 3 decimals.
      return FormatAmount(AValue.toDouble(), ASettings);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      // Integers of any width are shown as plain digits, without grouping.
      return QString::number(AValue.toLongLong());
    case QMetaType::Bool:
      // A Boolean shows no text; the model's check state shows it instead.
      return {};
    default:
      // Every other type, dates included, shows as QVariant's own conversion to text.
      return AValue.toString();
  }
  Q_UNUSED(ADateOnly);
}

namespace {
// A TDateTime at or below MinDateTime counts as no date and shows empty. Otherwise it shows the
// short date, followed by a space and the long time unless ADateOnly is set.
QString FormatDate(TDateTime AValue, const TFormatSettings& ASettings, bool ADateOnly) {
  if (AValue <= MinDateTime) return {};
  return FormatDateTime(ADateOnly ? ASettings.ShortDateFormat : ASettings.ShortDateFormat + QLatin1Char(' ') + ASettings.LongTimeFormat,
                        AValue, ASettings);
}

// Without a main interface the message is dropped.
void ShowHostError(const QString& AMessage) {
  if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}
}  // namespace

// Date-times are kept in rows as TDateTime numbers. Editors get a QDate or QDateTime, and a value
// at or below MinDateTime counts as empty.
QVariant EditValue(const QVariant& AValue, bool AIsDateTime, bool ADateOnly) {
  if (AIsDateTime) {
    const bool none = !AValue.isValid() || AValue.isNull() || AValue.toDouble() <= MinDateTime;
    // A date-only field's editor gets a null QDate for "no date", not an invalid QVariant.
    if (ADateOnly) return none ? QDate() : DateTimeToQDate(AValue.toDouble());
    return none ? QVariant() : QVariant(DateTimeToQDateTime(AValue.toDouble()));
  }
  if (!AValue.isValid() || AValue.isNull()) return {};
  return AValue;
}

// --- TQVRecordSetModel ---

TQVRecordSetModel::TQVRecordSetModel(TQVCustomRecordSet* ARecordSet, QObject* AParent) : QAbstractTableModel(AParent) {
  // Called by every model this file builds, before any view can edit its cells.
  TTypedNumberEdit::Install();
  // The user's number and date formats, as every other text of the client; a form may set its own.
  if (IMainInterface* main = HostMainInterface()) FFormat = main->FormatSettings();
  // FRecordSet is still null here, so a null ARecordSet returns at once, and any other set is
  // registered as this model's control.
  SetRecordSet(ARecordSet);
  // The captions follow the user's switch of language.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, &TQVRecordSetModel::LanguageChanged);
}

TQVRecordSetModel::~TQVRecordSetModel() {
  // Unregistering keeps the set from notifying a model that is gone.
  if (FRecordSet) FRecordSet->UnRegisterControl(this);
}

void TQVRecordSetModel::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  // Setting the same set again neither resets the views nor registers twice.
  if (FRecordSet == ARecordSet) return;
  beginResetModel();
  if (FRecordSet) FRecordSet->UnRegisterControl(this);
  FRecordSet = ARecordSet;
  // The cached value lists are keyed by field index of the old set and do not fit the new one.
  FValueLists.clear();
  if (FRecordSet) FRecordSet->RegisterControl(this);
  endResetModel();
}

void TQVRecordSetModel::SetFormatSettings(const TFormatSettings& ASettings) {
  FFormat = ASettings;
  // Only the display texts depend on the formats, so only DisplayRole is reported as changed.
  if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void TQVRecordSetModel::LanguageChanged() {
  // Value lists are cached texts in the language they were read in, so they are read again on next
  // use.
  FValueLists.clear();
  StylesChanged();
  if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TQVRecordSetModel::rowCount(const QModelIndex& AParent) const {
  if (AParent.isValid() || !FRecordSet || !FRecordSet->Active()) return 0;
  // A row being appended is shown below the others until it is posted or cancelled.
  return FRecordSet->RecordCount() + (FRecordSet->State() == rsInsert ? 1 : 0);
}

int TQVRecordSetModel::columnCount(const QModelIndex& AParent) const {
  if (AParent.isValid() || !FRecordSet || !FRecordSet->Active()) return 0;
  return FRecordSet->FieldCount();
}

void TQVRecordSetModel::SetColumnChoices(const QString& AField, const QList<TFieldChoice>& AChoices) {
  // Keys are lower-case so that DisplayValue and Choices find them whatever the case of the field
  // name. StylesChanged repaints, because texts and alignment depend on the choices.
  FColumnChoices.insert(AField.toLower(), AChoices);
  StylesChanged();
}

void TQVRecordSetModel::SetColumnCaption(const QString& AField, const QString& ACaption) {
  // An empty caption removes the form's own, and headerData falls back to the catalogue's.
  if (ACaption.isEmpty()) FColumnCaptions.remove(AField.toLower());
  else FColumnCaptions.insert(AField.toLower(), ACaption);
  if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TQVRecordSetModel::ClearColumnChoices(const QString& AField) {
  FColumnChoices.remove(AField.toLower());
  StylesChanged();
}

bool TQVRecordSetModel::HasChoices(int AColumn) const {
  if (!FRecordSet || AColumn < 0 || AColumn >= columnCount()) return false;
  const QString name = FRecordSet->FieldName(AColumn);
  // The column's own choices count even when the catalogue field has none.
  return FColumnChoices.contains(name.toLower()) || FieldHasChoices(*FRecordSet, name);
}

QList<TFieldChoice> TQVRecordSetModel::Choices(int ARow, int AColumn) const {
  if (!FRecordSet || AColumn < 0 || AColumn >= columnCount()) return {};
  const QString name = FRecordSet->FieldName(AColumn);
  // The form's choices replace the field's value list or look-up entirely; they are not merged.
  if (const auto own = FColumnChoices.constFind(name.toLower()); own != FColumnChoices.cend()) return *own;
  return FieldChoices(*FRecordSet, ARow, name);
}

// Read once per field index and cached, an empty list included, when the catalogue lacks the
// field. The reference returned stays valid only until FValueLists next changes.
const QStringList& TQVRecordSetModel::ValueList(int AField) const {
  auto it = FValueLists.find(AField);
  if (it == FValueLists.end()) {
    const TCatalogue& catalogue = FRecordSet->Database().Catalogue();
    const QString name = FRecordSet->FieldName(AField);
    it = FValueLists.insert(AField, catalogue.FieldExists(FRecordSet->SchemaName(), name) ? catalogue.ValueList(FRecordSet->SchemaName(), name)
                                                                                          : QStringList());
  }
  return *it;
}

void TQVRecordSetModel::StylesChanged() {
  if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

TQVCellStyle TQVRecordSetModel::CellStyle(int ARow, int AField) const {
  TQVCellStyle style;
  // Without a hook the style is the default one: no text, no colours, plain font. The hook takes a
  // non-const Sender, hence the const_cast.
  if (OnCellStyle) OnCellStyle(const_cast<TQVRecordSetModel*>(this), ARow, AField, style);
  return style;
}

namespace {
// What a clerk reads of a field: a value list's entry, a date as a date, a look-up's text, a number in
// the formats.
QString FieldText(const TQVCustomRecordSet& ARows, int ARow, const TCatalogueField& AField, const QStringList& AValueList,
                  const TFormatSettings& AFormat) {
  // The checks below run in order, and the first that fits gives the text. A value list wins only
  // for fields that are no look-up.
  const QVariant value = ARows.Value(ARow, AField.Name);
  if (!AField.IsLookup() && !AValueList.isEmpty()) return ValueListText(AValueList, value);
  if (AField.Type == TDbType::DateTime)
    return value.isNull() ? QString() : FormatDate(value.toDouble(), AFormat, AField.DateKind == TDateKind::Date);
  // A look-up whose value UnsetValueText reports as unset shows that text before the look-up
  // values are loaded.
  if (QString unset; AField.IsLookup() && UnsetValueText(ARows, AField.Name, value, unset)) return unset;
  if (AField.IsLookup() && ARows.LoadLookupValues(AField.Name)) {
    // A look-up that names its row by a date (a calculation pass by its day) shows the day.
    const TCatalogueSchema* table = ARows.Database().Catalogue().FindSchema(AField.LookupTable);
    const TCatalogueField* display = table ? table->FindField(AField.LookupDisplayField) : nullptr;
    const QString text = ARows.DisplayText(ARow, AField.Name);
    bool ok = false;
    // Example: a display field of type DateTime with text that SqlTextToDateTime reads sets ok,
    // and the cell shows only the day. Text that cannot be read, or a display field of another
    // type, shows as it is.
    const TDateTime day = display && display->Type == TDbType::DateTime && !text.isEmpty() ? SqlTextToDateTime(text, &ok) : 0;
    return ok ? FormatDate(day, AFormat, true) : text;
  }
  // Ids and integers are printed as plain digits, so 1000 shows as "1000" and not as an amount
  // with grouping or decimals.
  if (AField.Type == TDbType::Id || AField.Type == TDbType::Integer) return value.isNull() ? QString() : QString::number(value.toLongLong());
  return FormatGridValue(value, AFormat);
}
}  // namespace

QString RecordDisplayText(const TQVCustomRecordSet& ARows, int ARow, const QString& AField, const TFormatSettings& AFormat) {
  // Reads the value list from the catalogue on each call, without the model's cache, and ignores
  // any column choices a model holds.
  const TCatalogueField& field = ARows.Field(ARows.IndexOfField(AField));
  const TCatalogue& catalogue = ARows.Database().Catalogue();
  const QStringList list =
      catalogue.FieldExists(ARows.SchemaName(), field.Name) ? catalogue.ValueList(ARows.SchemaName(), field.Name) : QStringList();
  return FieldText(ARows, ARow, field, list, AFormat);
}

QString TQVRecordSetModel::DisplayValue(int ARow, int AField) const {
  const TCatalogueField& field = FRecordSet->Field(AField);
  // A column's own choices show the chosen entry's text.
  if (const auto own = FColumnChoices.constFind(field.Name.toLower()); own != FColumnChoices.cend()) {
    const QVariant value = FRecordSet->Value(ARow, field.Name);
    // A Null value shows as nothing, even when some choice's value turns to an empty text.
    if (value.isNull()) return {};
    // When no choice matches the stored value, the loop ends and the field's usual text is shown.
    for (const TFieldChoice& choice : *own)
      if (choice.Value.toString() == value.toString()) return choice.Text;
  }
  // Look-ups skip the value list, so ValueList is not read for them.
  return FieldText(*FRecordSet, ARow, field, field.IsLookup() ? QStringList() : ValueList(AField), FFormat);
}

QVariant TQVRecordSetModel::data(const QModelIndex& AIndex, int ARole) const {
  // Rows and columns beyond the counts give no data, and with no record set both counts are 0.
  if (!AIndex.isValid() || AIndex.row() >= rowCount() || AIndex.column() >= columnCount()) return {};
  const TCatalogueField& field = FRecordSet->Field(AIndex.column());
  switch (ARole) {
    case Qt::DisplayRole:
      // A form's style text replaces the cell's own text in the display only; the edit value stays
      // the field's.
      if (OnCellStyle)
        if (const TQVCellStyle style = CellStyle(AIndex.row(), AIndex.column()); !style.Text.isEmpty()) return style.Text;
      return DisplayValue(AIndex.row(), AIndex.column());
    case Qt::FontRole: {
      if (!OnCellStyle) return {};
      const TQVCellStyle style = CellStyle(AIndex.row(), AIndex.column());
      // A font is returned only when the style asks for one, so unstyled cells keep the view's
      // font.
      if (!style.Bold && !style.Italic && !style.Underline) return {};
      QFont font;
      font.setBold(style.Bold);
      font.setItalic(style.Italic);
      font.setUnderline(style.Underline);
      return font;
    }
    case Qt::BackgroundRole:
      if (!OnCellStyle) return {};
      if (const QColor colour = CellStyle(AIndex.row(), AIndex.column()).Background; colour.isValid()) return colour;
      return {};
    case Qt::ForegroundRole:
      if (!OnCellStyle) return {};
      if (const QColor colour = CellStyle(AIndex.row(), AIndex.column()).TextColor; colour.isValid()) return colour;
      return {};
    case Qt::EditRole:
      // Date fields hand their editors QDate or QDateTime through EditValue, which setData turns
      // back into TDateTime.
      return EditValue(FRecordSet->Value(AIndex.row(), field.Name), field.Type == TDbType::DateTime, field.DateKind == TDateKind::Date);
    case Qt::CheckStateRole:
      if (field.Type != TDbType::Boolean) return {};
      // Only Boolean fields carry a check state; the value is read as a bool, so Null shows
      // unchecked.
      return FRecordSet->Value(AIndex.row(), field.Name).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
      // Numbers stand right; a number shown as its word from a value list, or as a form's own text, reads as text.
      if ((field.Type == TDbType::Float || field.Type == TDbType::Integer) && !HasChoices(AIndex.column()) &&
          CellStyle(AIndex.row(), AIndex.column()).Text.isEmpty())
        return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant TQVRecordSetModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= columnCount())
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
  const TCatalogueField& field = FRecordSet->Field(ASection);
  // Captions are chosen in order: the form's own, the catalogue's for the schema, the field's
  // caption, then its name. The translator, when set, gets the one chosen.
  QString caption = FColumnCaptions.value(field.Name.toLower());
  // The catalogue's caption as the modules set it for the language.
  const TCatalogue& catalogue = FRecordSet->Database().Catalogue();
  if (caption.isEmpty() && catalogue.FieldExists(FRecordSet->SchemaName(), field.Name)) caption = catalogue.Caption(FRecordSet->SchemaName(), field.Name);
  if (caption.isEmpty()) caption = field.Caption.isEmpty() ? field.Name : field.Caption;
  return CaptionTranslator ? CaptionTranslator(FRecordSet->SchemaName(), field.Name, caption) : caption;
}

Qt::ItemFlags TQVRecordSetModel::flags(const QModelIndex& AIndex) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(AIndex);
  if (!AIndex.isValid() || AIndex.row() >= rowCount()) return flags;
  const TCatalogueField& field = FRecordSet->Field(AIndex.column());
  const QString& name = field.Name;
  // Keys named id and the row-version field never take input, nor do read-only fields. A non-empty
  // EditFields limits input further to the names it lists, in any case.
  const bool fieldWritable = field.Kind != TCatalogueField::ReadOnlyKind &&
                             name.compare(TCatalogueSchema::RowVersionField(), Qt::CaseInsensitive) != 0 &&
                             name.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0 &&
                             (EditFields.isEmpty() || EditFields.contains(name, Qt::CaseInsensitive));
  bool editable = fieldWritable;
  try {
    editable = editable && FRecordSet->IsRecordUserWriteable(AIndex.row());
  } catch (const std::exception&) {
    // The right could not be read (the database gone): the cell takes the user's text, and storing it
    // says what is wrong. A view asks while it paints, where nothing may raise.
  }
  // The hook sees the model's answer and has the last word; it may open a field the rules above
  // closed.
  if (OnCellEditable) editable = OnCellEditable(AIndex.row(), name, editable);
  if (editable) {
    flags |= Qt::ItemIsEditable;
    // A checkable Boolean cell is editable too, since setData checks ItemIsEditable for the
    // CheckStateRole as well.
    if (field.Type == TDbType::Boolean) flags |= Qt::ItemIsUserCheckable;
  }
  return flags;
}

bool TQVRecordSetModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
  // Reset at the start, so ValueRefused tells only about this call.
  FValueRefused = false;
  if (!AIndex.isValid() || !(flags(AIndex) & Qt::ItemIsEditable)) return false;
  if (ARole != Qt::EditRole && ARole != Qt::CheckStateRole) return false;
  const TCatalogueField& field = FRecordSet->Field(AIndex.column());
  QVariant value = AValue;
  // A check box's state becomes the field's bool value.
  if (ARole == Qt::CheckStateRole) value = AValue.toInt() == Qt::Checked;
  else if (value.typeId() == QMetaType::QDate) value = value.toDate().isNull() ? QVariant() : QVariant(QDateToDateTime(value.toDate()));
  else if (value.typeId() == QMetaType::QDateTime)
    value = value.toDateTime().isNull() ? QVariant() : QVariant(QDateTimeToDateTime(value.toDateTime().date(), value.toDateTime().time()));
  // The value as the editor gave it, kept for the comparison of texts below.
  const QVariant typed = value;
  try {
    // A number typed as text is read in the user's formats before the row is touched.
    value = TypedFieldValue(field, value, headerData(AIndex.column(), Qt::Horizontal).toString());
  } catch (const Exception& e) {
    // A value refused here never touched the row, so there is nothing to cancel.
    FValueRefused = true;
    ShowError(ErrorText(e));
    return false;
  }
  // editing means the set was already in edit or insert before this call.
  const bool editing = FRecordSet->State() == rsEdit || FRecordSet->State() == rsInsert;
  // The held row is forgotten once the set left edit or moved to another record, for instance
  // after a post or cancel made elsewhere.
  if (FRecordSet->State() != rsEdit || FHeldRow != FRecordSet->RecNo()) FHeldRow = -1;
  // An editor closed without a change (Qt commits every editor it closes) changes nothing: an empty
  // text for an empty field, the value the cell holds.
  if (!editing || AIndex.row() == FRecordSet->RecNo()) {
    const QVariant current = FRecordSet->Value(AIndex.row(), field.Name);
    const bool empty = !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    const bool currentEmpty = !current.isValid() || current.isNull() || (current.typeId() == QMetaType::QString && current.toString().isEmpty());
    if (empty && currentEmpty) return true;
    // A text left as it was (one holding line breaks from elsewhere too) changes nothing.
    if (field.Type == TDbType::Text && typed.typeId() == QMetaType::QString && !currentEmpty && current.toString() == typed.toString()) return true;
    try {
      const TCatalogueSchema& schema = FRecordSet->Database().Catalogue().Schema(FRecordSet->SchemaName());
      // Values are compared after the schema converts the new one to the field's type, so that,
      // for instance, 5 and 5.0 count as no change.
      if (!empty && !currentEmpty && schema.FindField(field.Name) && schema.ConvertValue(field, value) == current) return true;
    } catch (const Exception&) {
      // a value of another type: the set refuses it below
    }
  }
  try {
    if (!editing) {
      // The cell's row becomes the set's record before Edit, so that the value goes into that row.
      FRecordSet->SetRecNo(AIndex.row());
      FRecordSet->Edit();
    } else if (AIndex.row() != FRecordSet->RecNo()) {
      // Only one row can be in edit at a time; a cell of another row is refused with the user's
      // message.
      throw EQVUserMessageException(UiText(QStringLiteral("Grid.OtherRowEdited")));
    }
    FRecordSet->SetValue(field.Name, value);
  } catch (const EAbort&) {
    // Only an edit this call started is cancelled; an edit or insert already under way keeps the
    // user's other values.
    if (!editing && (FRecordSet->State() == rsEdit)) FRecordSet->Cancel();
    return false;
  } catch (const Exception& e) {
    if (!editing && (FRecordSet->State() == rsEdit)) FRecordSet->Cancel();
    FValueRefused = true;
    ShowError(ErrorText(e));
    return false;
  }
  // While a hold is active the value stays in the row unposted. FHeldRow remembers the row only
  // when this call began the edit.
  if (FHoldRow > 0) {
    // Into the row, not yet stored: the row waits for the user's word.
    if (!editing) FHeldRow = AIndex.row();
    return true;
  }
  // A value confirmed in a row held so far stores the row, as it would have from the start.
  if (editing && (FHeldRow < 0 || FRecordSet->State() != rsEdit)) return true;
  FHeldRow = -1;
  try {
    FRecordSet->Post();
  } catch (const EAbort&) {
    // An aborted post has been handled quietly; the value is in the row, so the call still counts
    // as done.
    return true;
  } catch (const Exception& e) {
    // A refused post (the set's check, the database, another user's change meanwhile) keeps the row being
    // edited with the user's value; the view takes the user to the field to correct.
    ShowError(ErrorText(e));
    int refused = -1;
    // The field to correct is taken from the error when it names one; otherwise it is -1.
    if (const auto* check = dynamic_cast<const ERecordCheckError*>(&e)) refused = check->FieldIndex();
    else if (const auto* db = dynamic_cast<const EDatabaseRefusal*>(&e); db && !db->Field().isEmpty()) refused = FRecordSet->IndexOfField(db->Field());
    Q_EMIT RecordRefused(AIndex.row(), refused);
  }
  // A refused post still answers true, because the value reached the row, which stays in edit.
  return true;
}

QString TQVRecordSetModel::ErrorText(const std::exception& AError) const {
  // The field as its column is captioned here.
  return FormErrorText(AError, [this](const QString& ATable, const QString& AField) {
    Q_UNUSED(ATable);
    if (!FRecordSet) return QString();
    const int column = FRecordSet->IndexOfField(AField);
    return column >= 0 ? headerData(column, Qt::Horizontal).toString() : QString();
  });
}

void TQVRecordSetModel::sort(int AColumn, Qt::SortOrder AOrder) {
  if (!FRecordSet || AColumn < 0 || AColumn >= columnCount()) return;
  // The previous order is kept, so a failed refresh can put it back.
  const auto order = FRecordSet->Order();
  FRecordSet->ClearOrder();
  // Clicking a header sorts by that column alone and replaces any earlier order of several fields.
  FRecordSet->AddOrder(FRecordSet->FieldName(AColumn), AOrder == Qt::DescendingOrder);
  try {
    FRecordSet->Refresh();
  } catch (const Exception& e) {
    // Only the order is restored; the set is not refreshed again.
    FRecordSet->SetOrder(order);
    ShowError(ErrorText(e));
  }
}

void TQVRecordSetModel::ShowError(const QString& AMessage, bool ALater) {
  if (!ALater && FDeferErrors == 0) {
    // When ConnectionLossToldAlready says so, nothing is shown.
    if (ConnectionLossToldAlready(AMessage)) return;
    if (OnError) OnError(AMessage);
    else ShowHostError(AMessage);
    return;
  }
  // A queued call comes back to ShowError without ALater. If errors are still deferred then, it is
  // queued again until EndDeferErrors brings the count to 0.
  if (OnError) QMetaObject::invokeMethod(this, [this, AMessage] { ShowError(AMessage); }, Qt::QueuedConnection);
  else ShowFormErrorLater(AMessage);
}

void TQVRecordSetModel::NotifyRecordSet(int ACode) {
  // Only the set's freeing matters here: the model drops the pointer inside a reset, so views
  // empty before the set is gone.
  if (ACode != rsnFreed) return;
  beginResetModel();
  FRecordSet = nullptr;
  endResetModel();
}

void TQVRecordSetModel::NotifyRecord(int ACode, int ARecNo) {
  if (ACode == rnActiveChanged) {
    Q_EMIT ActiveRowChanged(ARecNo);
  } else if (ACode == rnRowUpdated && ARecNo >= 0 && ARecNo < rowCount() && columnCount() > 0) {
    // A row stored or cancelled is no longer held, so its next change is a fresh edit.
    if (ARecNo == FHeldRow) FHeldRow = -1;  // stored or cancelled: no longer held
    Q_EMIT dataChanged(index(ARecNo, 0), index(ARecNo, columnCount() - 1));
  }
}

void TQVRecordSetModel::NotifyFieldChanged(int ARecNo, int AFieldIndex) {
  if (ARecNo >= 0 && ARecNo < rowCount() && AFieldIndex >= 0 && AFieldIndex < columnCount())
    Q_EMIT dataChanged(index(ARecNo, AFieldIndex), index(ARecNo, AFieldIndex));
}

// FResetting pairs the calls: an "after" without a "before" is ignored, and endResetModel is never
// called unbalanced.
void TQVRecordSetModel::NotifyReset(int ACode, bool ABefore) {
  Q_UNUSED(ACode);
  if (ABefore) {
    FResetting = true;
    beginResetModel();
    // The value lists are read again after the reset.
    FValueLists.clear();
  } else if (FResetting) {
    FResetting = false;
    endResetModel();
  }
}

void TQVRecordSetModel::NotifyRows(int ACode, int AFirst, int ALast, bool ABefore) {
  if (ACode == rwInserted) {
    if (ABefore) beginInsertRows({}, AFirst, ALast);
    else endInsertRows();
  } else if (ACode == rwRemoved) {
    if (ABefore) {
      // FRemoving is true only between beginRemoveRows and endRemoveRows, which is when views move
      // their current row because rows are leaving.
      FRemoving = true;
      beginRemoveRows({}, AFirst, ALast);
    } else {
      endRemoveRows();
      FRemoving = false;
    }
  }
}

// --- TQVDataSourceModel ---

TQVDataSourceModel::TQVDataSourceModel(TCustomDataSource* ASource, QObject* AParent)
    : QAbstractTableModel(AParent), FSource(ASource), FTags(ASource->ColumnTags()) {
  // Columns are the source's tags in the order ColumnTags gives, read here and again after each
  // reset, before endResetModel.
  TTypedNumberEdit::Install();
  if (IMainInterface* main = HostMainInterface()) FFormat = main->FormatSettings();
  connect(FSource, &TCustomDataSource::RowsAboutToBeInserted, this, [this](int AFirst, int ALast) { beginInsertRows({}, AFirst, ALast); });
  connect(FSource, &TCustomDataSource::RowsInserted, this, [this] { endInsertRows(); });
  connect(FSource, &TCustomDataSource::RowsAboutToBeRemoved, this, [this](int AFirst, int ALast) { beginRemoveRows({}, AFirst, ALast); });
  connect(FSource, &TCustomDataSource::RowsRemoved, this, [this] { endRemoveRows(); });
  connect(FSource, &TCustomDataSource::AboutToReset, this, [this] { beginResetModel(); });
  connect(FSource, &TCustomDataSource::ResetDone, this, [this] {
    FTags = FSource->ColumnTags();
    endResetModel();
  });
  connect(FSource, &TCustomDataSource::ValueChanged, this, [this](int ARow, int ATag) {
    // A change to a tag that is not shown as a column is ignored.
    const int column = FTags.indexOf(ATag);
    if (column >= 0 && ARow >= 0 && ARow < rowCount()) Q_EMIT dataChanged(index(ARow, column), index(ARow, column));
  });
  connect(FSource, &TCustomDataSource::CaptionsChanged, this, [this] {
    if (!FTags.isEmpty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(FTags.size()) - 1);
  });
  // When the source is destroyed, the model empties inside a reset, and every method that reads
  // FSource checks it for null first.
  connect(FSource, &QObject::destroyed, this, [this] {
    beginResetModel();
    FSource = nullptr;
    FTags.clear();
    endResetModel();
  });
}

void TQVDataSourceModel::SetFormatSettings(const TFormatSettings& ASettings) {
  FFormat = ASettings;
  // Only display texts depend on the formats, so only DisplayRole is reported as changed.
  if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

// -1 for a column beyond the tags.
int TQVDataSourceModel::ColumnTag(int AColumn) const { return FTags.value(AColumn, -1); }

int TQVDataSourceModel::rowCount(const QModelIndex& AParent) const {
  // Without a source there are no rows.
  return AParent.isValid() || !FSource ? 0 : FSource->RowCount();
}

int TQVDataSourceModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : int(FTags.size()); }

QVariant TQVDataSourceModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!FSource || !AIndex.isValid() || AIndex.row() >= rowCount() || AIndex.column() >= columnCount()) return {};
  const QVariant value = FSource->Value(AIndex.row(), FTags[AIndex.column()]);
  switch (ARole) {
    case Qt::DisplayRole: {
      QString text;
      // A source's own display text wins. Otherwise a QDate shows as the short date (a null one as
      // nothing), and other values as FormatGridValue shows them.
      if (FSource->DisplayText(AIndex.row(), FTags[AIndex.column()], text)) return text;
      if (value.typeId() == QMetaType::QDate) return value.toDate().isNull() ? QString() : FormatDateTime(FFormat.ShortDateFormat, QDateToDateTime(value.toDate()), FFormat);
      return FormatGridValue(value, FFormat);
    }
    case Qt::EditRole:
      // Editors get an invalid QVariant for Null.
      return value.isNull() ? QVariant() : value;
    case Qt::CheckStateRole:
      // Only values that really are bool get a check box.
      if (value.typeId() != QMetaType::Bool) return {};
      return value.toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: {
      const QString hint = FSource->Hint(AIndex.row(), FTags[AIndex.column()]);
      // An empty hint gives no tool tip at all.
      return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    default:
      return {};
  }
}

QVariant TQVDataSourceModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (!FSource || AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= columnCount())
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
  return FSource->ColumnCaption(FTags[ASection]);
}

Qt::ItemFlags TQVDataSourceModel::flags(const QModelIndex& AIndex) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(AIndex);
  // Whether a cell takes input is left wholly to the source, per row and tag.
  if (FSource && AIndex.isValid() && AIndex.row() < rowCount() && FSource->IsEditable(AIndex.row(), FTags[AIndex.column()]))
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TQVDataSourceModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
  // Only EditRole is written; check-state changes are refused.
  if (!(flags(AIndex) & Qt::ItemIsEditable) || ARole != Qt::EditRole) return false;
  try {
    FSource->SetValue(AIndex.row(), FTags[AIndex.column()], AValue);
  } catch (const EAbort&) {
    // An abort is quiet: the edit is refused without a message.
    return false;
  } catch (const Exception& e) {
    // Views call this while they commit a cell editor: the message waits until that is over.
    const QString message = FormErrorText(e);
    if (OnError) QMetaObject::invokeMethod(this, [this, message] { OnError(message); }, Qt::QueuedConnection);
    else ShowFormErrorLater(message);
    return false;
  }
  return true;
}
