#pragma once
// The products grid on screen: a table over the form's rows, a product and a state combo box per row, a
// combo box below it for the next product, a delete column, and Ctrl+Z to drop every unsaved change.
#include "plugins/src/persons-ui/_QVContractProductsControlForm.h"

#include <QDate>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableView;
class TQVDataSourceModel;

class TQVContractProductsControlWidget : public QWidget {
  Q_OBJECT
public:
  TQVContractProductsControlWidget(TQVContractProductsControlForm* AForm, QWidget* AParent = nullptr);

  void SetEnabledColumns(TContractProductsColumns AColumns);
  void SetColumnHeaderVisible(bool AVisible);
  QTableView* Grid() const { return FGrid; }
  QComboBox* NewProduct() const { return FNewProduct; }
  TQVDataSourceModel* Model() const { return FModel; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ShowForm();
  void ShowError(const QString& AMessage);

  TQVContractProductsControlForm* FForm;
  TQVDataSourceModel* FModel;
  QTableView* FGrid;
  QComboBox* FNewProduct;
  QLabel* FEmpty;
  TContractProductsColumns FColumns = ContractProductsDefaultColumns;
  bool FFilling = false;
};
