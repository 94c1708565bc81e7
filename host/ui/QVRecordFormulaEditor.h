#pragma once
// The record-formula editor: the formula collections and their items, the condition collections and their
// items, each items grid following the collection focused. Rows are written by the grids' navigators;
// SaveData posts rows still being edited. Captions and value lists in the client's language.
#include "host/ui/UiExport.h"

#include <QWidget>

#include <memory>

class QTabWidget;
class TDatabase;
class TQVGridView;
class TQVRecordSet;

class NWM_UI_EXPORT TQVRecordFormulaEditor : public QWidget {
public:
  TQVRecordFormulaEditor(TDatabase& ADatabase, QWidget* AParent = nullptr);
  ~TQVRecordFormulaEditor() override;

  // Reads the collections (again) and shows the first view (the formulas).
  void Reset();
  bool IsOpen() const;
  // Posts rows being edited, then closes the record sets.
  void CloseEditor();
  void SaveData();
  void LanguageChanged();

  TQVRecordSet& Formulas() const { return *FFormulas; }
  TQVRecordSet& FormulaItems() const { return *FFormulaItems; }
  TQVRecordSet& Conditions() const { return *FConditions; }
  TQVRecordSet& ConditionItems() const { return *FConditionItems; }
  TQVGridView* FormulaGrid() const { return FFormulaGrid; }
  TQVGridView* FormulaItemGrid() const { return FFormulaItemGrid; }
  TQVGridView* ConditionGrid() const { return FConditionGrid; }
  TQVGridView* ConditionItemGrid() const { return FConditionItemGrid; }
  QTabWidget* Pages() const { return FPages; }

private:
  void SetTexts();

  std::unique_ptr<TQVRecordSet> FFormulas;
  std::unique_ptr<TQVRecordSet> FFormulaItems;
  std::unique_ptr<TQVRecordSet> FConditions;
  std::unique_ptr<TQVRecordSet> FConditionItems;
  QTabWidget* FPages;
  TQVGridView* FFormulaGrid;
  TQVGridView* FFormulaItemGrid;
  TQVGridView* FConditionGrid;
  TQVGridView* FConditionItemGrid;
};
