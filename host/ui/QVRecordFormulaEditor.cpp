/*
 * Builds a two-page editor over four record sets: formulas with their steps, and conditions with
 * their parts. Each page is a vertical splitter with a master grid above an items grid. Follow
 * ties each items set to its master: before every load, the items set filters on the id of the
 * master's active row and sets its first schema variable to it. A record change in the master
 * refreshes the items if they are open. Captions, column titles and coded value lists come from a
 * German/English text table read in the active language, and SetTexts reapplies them on a language
 * switch.
 */
#include "host/ui/QVRecordFormulaEditor.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/FieldChoices.h"
#include "host/framework/LanguageTable.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QGroupBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The table is built once, on the first call, and shared by every editor; each entry holds a key
// with its German and its English text.
const TLanguageTable& Texts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("tbsFormulas", "Formeln", "Formulas");
    add("tbsConditions", "Bedingungen", "Conditions");
    add("grpFormulas", "Formeln", "Formulas");
    add("grpFormulaItems", "Schritte der Formel", "Steps of the formula");
    add("grpConditions", "Bedingungen", "Conditions");
    add("grpConditionItems", "Teile der Bedingung", "Parts of the condition");
    add("col.descr", "Bezeichnung", "Description");
    add("col.remarks", "Bemerkung", "Remarks");
    add("col.ordindex", "Reihenfolge", "Order");
    add("col.operation", "Rechenart", "Operation");
    add("col.operandkind", "Operand", "Operand");
    add("col.operandvalue", "Wert", "Value");
    add("col.operandfield", "Feld", "Field");
    add("col.operandhelper", "Hilfsfeld", "Helper field");
    add("col.operandid", "Nr.", "Id");
    add("col.contractformulaconditionid", "Bedingung", "Condition");
    add("col.link", "Verknüpfung", "Link");
    add("col.leftkind", "Links", "Left");
    add("col.leftvalue", "Wert links", "Left value");
    add("col.leftfield", "Feld links", "Left field");
    add("col.comparison", "Vergleich", "Comparison");
    add("col.rightkind", "Rechts", "Right");
    add("col.rightvalue", "Wert rechts", "Right value");
    add("col.rightfield", "Feld rechts", "Right field");
    // Coded lists are "number=text" pairs separated by "|"; SetTexts splits them at "|" and hands
    // the pieces to ValueListChoices.
    add("operation", "0=setzen|1=addieren|2=subtrahieren|3=multiplizieren|4=dividieren|5=Minimum|6=Maximum|7=runden|8=beenden",
        "0=set|1=add|2=subtract|3=multiply|4=divide|5=minimum|6=maximum|7=round|8=stop");
    // One list serves the formula items' operandkind column and the condition items' leftkind and
    // rightkind columns (see SetTexts).
    add("operandkind",
        "0=Konstante|1=Feld|2=Wert eines Auswahlfelds|3=Parameter (Nr.)|4=Parameter (Name)|5=Hilfsfeld|6=Summe Hilfsfeld|7=Formel|8=Bedingung",
        "0=constant|1=field|2=look-up field value|3=parameter by id|4=parameter by name|5=helper field|6=helper field sum|7=formula|8=condition");
    add("link", "1=und|2=oder", "1=and|2=or");
    add("comparison", "1=gleich|2=ungleich|3=kleiner|4=größer gleich|5=kleiner gleich|6=größer|11=ist leer|12=ist nicht leer",
        "1=equal|2=not equal|3=less|4=greater or equal|5=less or equal|6=greater|11=is empty|12=is not empty");
    return t;
  }();
  return table;
}

QString Text(const QString& AKey) { return Texts().Text(AKey, TCVBLang::ActiveLanguage()); }


TQVGridView* MakeGrid(QWidget* AParent, TQVRecordSet& ASet, const char* AName, const QStringList& AColumns) {
  auto* grid = new TQVGridView(AParent);
  grid->setObjectName(QLatin1String(AName));
  grid->SetRecordSet(&ASet);
  grid->SetColumns(AColumns);
  // Column titles are looked up under "col." plus the field name. For example, "ordindex" shows
  // "Order" or "Reihenfolge", while a field with no such key keeps the caption the model passes
  // in.
  grid->RecordSetModel()->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("col.") + AField;
    return Texts().Contains(key) ? Text(key) : ACaption;
  };
  grid->SetNavigatorVisible(true);
  grid->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  return grid;
}

// The box's object name doubles as its text key: SetTexts sets each group box's title from
// Text(objectName), so the names passed here must be keys of the table.
QGroupBox* Group(QWidget* AParent, const char* AName, QWidget* AContent) {
  auto* box = new QGroupBox(AParent);
  box->setObjectName(QLatin1String(AName));
  (new QVBoxLayout(box))->addWidget(AContent);
  return box;
}

// An items set following its collection: filter and variable of the link field.
void Follow(TQVRecordSet& AMaster, TQVRecordSet& AItems, const QString& ALink) {
  AItems.AddOrder(QStringLiteral("ordindex"));
  // Until a load runs OnBeforeLoad, the link filter and variable hold -1.
  AItems.SetFilter(ALink, -1);
  AItems.AddSchemaVariable(ALink, -1);
  // Captures the master by reference, so the master must outlive the items set. Each load reads
  // the master's active row: no row (index below 0) or an id that won't convert gives -1. Index 0
  // addresses the variable added just above, the only one this code adds.
  AItems.OnBeforeLoad = [&AMaster, ALink](TQVCustomRecordSet* ASender) {
    const int row = AMaster.ActiveRecNo();
    const qint64 id = row < 0 ? -1 : VarToInt64Def(AMaster.Value(row, QStringLiteral("id")), -1);
    ASender->SetFilter(ALink, id);
    ASender->SetSchemaVariable(0, id);
  };
  // Replaces any earlier handler on the master. The refresh runs only while the items are active,
  // so moving through the master before Reset opens them leaves them closed.
  AMaster.OnAfterRecordChange = [&AItems](TQVCustomRecordSet*, int) {
    if (AItems.Active()) AItems.Refresh();
  };
}
}  // namespace

TQVRecordFormulaEditor::TQVRecordFormulaEditor(TDatabase& ADatabase, QWidget* AParent)
    : QWidget(AParent), FFormulas(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("nwm_contractformulas"))),
      FFormulaItems(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("nwm_contractformulaitems"))),
      FConditions(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("nwm_contractformulaconditions"))),
      FConditionItems(std::make_unique<TQVRecordSet>(ADatabase, QStringLiteral("nwm_contractformulaconditionitems"))),
      FPages(new QTabWidget(this)) {
  setObjectName(QStringLiteral("QVRecordFormulaEditor"));
  FFormulas->AddOrder(QStringLiteral("descr"));
  FConditions->AddOrder(QStringLiteral("descr"));
  Follow(*FFormulas, *FFormulaItems, QStringLiteral("parentformulaid"));
  Follow(*FConditions, *FConditionItems, QStringLiteral("parentconditionid"));

  // Builds one tab: both grids are created inside the splitter, each is wrapped in a group box,
  // and the tab text stays empty until SetTexts. The grid references fill the members that
  // SetTexts uses later.
  auto page = [this](const char* AName, const char* AMasterGroup, const char* AItemsGroup, TQVGridView*& AMasterGrid,
                     TQVGridView*& AItemGrid, TQVRecordSet& AMaster, TQVRecordSet& AItems, const char* AMasterGridName,
                     const char* AItemGridName, const QStringList& AItemColumns) {
    auto* splitter = new QSplitter(Qt::Vertical, FPages);
    splitter->setObjectName(QLatin1String(AName));
    AMasterGrid = MakeGrid(splitter, AMaster, AMasterGridName, {QStringLiteral("descr"), QStringLiteral("remarks")});
    AItemGrid = MakeGrid(splitter, AItems, AItemGridName, AItemColumns);
    splitter->addWidget(Group(splitter, AMasterGroup, AMasterGrid));
    splitter->addWidget(Group(splitter, AItemsGroup, AItemGrid));
    FPages->addTab(splitter, QString());
  };
  // Added first, so the formulas are tab 0 and the conditions tab 1, the indices SetTexts and
  // Reset rely on.
  page("tbsFormulas", "grpFormulas", "grpFormulaItems", FFormulaGrid, FFormulaItemGrid, *FFormulas, *FFormulaItems, "gvFormulas",
       "gvFormulaItems",
       {QStringLiteral("ordindex"), QStringLiteral("operation"), QStringLiteral("operandkind"), QStringLiteral("operandvalue"),
        QStringLiteral("operandfield"), QStringLiteral("operandhelper"), QStringLiteral("operandid"), QStringLiteral("contractformulaconditionid")});
  page("tbsConditions", "grpConditions", "grpConditionItems", FConditionGrid, FConditionItemGrid, *FConditions, *FConditionItems,
       "gvConditions", "gvConditionItems",
       {QStringLiteral("ordindex"), QStringLiteral("link"), QStringLiteral("leftkind"), QStringLiteral("leftvalue"), QStringLiteral("leftfield"),
        QStringLiteral("comparison"), QStringLiteral("rightkind"), QStringLiteral("rightvalue"), QStringLiteral("rightfield")});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPages);
  // Runs last because it needs all four grids that the page calls just assigned.
  SetTexts();
}

TQVRecordFormulaEditor::~TQVRecordFormulaEditor() {
  // Follow's handlers hold the items sets by reference. Members are destroyed in reverse order
  // (FConditionItems, then FConditions, and so on), so clearing the handlers here keeps a master
  // callback from reaching an items set already gone.
  FFormulas->OnAfterRecordChange = nullptr;
  FConditions->OnAfterRecordChange = nullptr;
}

void TQVRecordFormulaEditor::SetTexts() {
  FPages->setTabText(0, Text(QStringLiteral("tbsFormulas")));
  FPages->setTabText(1, Text(QStringLiteral("tbsConditions")));
  // Each group box's object name is its text key.
  for (QGroupBox* box : findChildren<QGroupBox*>()) box->setTitle(Text(box->objectName()));
  const std::pair<TQVGridView*, const char*> choices[] = {
      {FFormulaItemGrid, "operation"}, {FFormulaItemGrid, "operandkind"}, {FConditionItemGrid, "link"}, {FConditionItemGrid, "comparison"},
      {FConditionItemGrid, "leftkind"}, {FConditionItemGrid, "rightkind"}};
  for (const auto& [grid, field] : choices) {
    // leftkind and rightkind take the operandkind list; every other field uses its own name as the
    // key.
    const QString key = QLatin1String(field) == u"leftkind" || QLatin1String(field) == u"rightkind" ? QStringLiteral("operandkind") : QLatin1String(field);
    grid->RecordSetModel()->SetColumnChoices(QLatin1String(field), ValueListChoices(Text(key).split(u'|')));
  }
  // Runs after the choices are replaced, and for all four grids, including the master grids that
  // have no choices.
  for (TQVGridView* grid : {FFormulaGrid, FFormulaItemGrid, FConditionGrid, FConditionItemGrid}) grid->RecordSetModel()->LanguageChanged();
}

void TQVRecordFormulaEditor::LanguageChanged() { SetTexts(); }

void TQVRecordFormulaEditor::Reset() {
  // Masters come before their items, so each items set's OnBeforeLoad finds its master already
  // loaded when it reads the active row.
  for (TQVRecordSet* set : {FFormulas.get(), FConditions.get(), FFormulaItems.get(), FConditionItems.get()})
    set->Active() ? set->Refresh() : set->Open();
  FPages->setCurrentIndex(0);
}

bool TQVRecordFormulaEditor::IsOpen() const { return FFormulas->Active(); }

void TQVRecordFormulaEditor::SaveData() {
  // Only sets in edit or insert state are posted, each master before its items.
  for (TQVRecordSet* set : {FFormulas.get(), FFormulaItems.get(), FConditions.get(), FConditionItems.get()})
    if (set->State() == rsEdit || set->State() == rsInsert) set->Post();
}

void TQVRecordFormulaEditor::CloseEditor() {
  SaveData();
  // Rows still being edited are posted first; then the items sets close before their masters.
  for (TQVRecordSet* set : {FFormulaItems.get(), FConditionItems.get(), FFormulas.get(), FConditions.get()}) set->Close();
}
