#pragma once
// Grid cells of the trading forms: a list or look-up column shown by its texts and edited with a combo
// box of its choices, and columns that are shown only. Header-only: each trading module compiles its own.
#include <QComboBox>
#include <QList>
#include <QPair>
#include <QStyledItemDelegate>

class TChoiceDelegate : public QStyledItemDelegate {
public:
  TChoiceDelegate(QList<QPair<QVariant, QString>> AChoices, QObject* AParent)
      : QStyledItemDelegate(AParent), FChoices(std::move(AChoices)) {}

  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* combo = new QComboBox(AParent);
    combo->setObjectName(QStringLiteral("ChoiceEditor"));
    for (const auto& choice : FChoices)
      combo->addItem(choice.second, choice.first);
    return combo;
  }
  void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
    auto* combo = static_cast<QComboBox*>(AEditor);
    combo->setCurrentIndex(IndexOf(AIndex.data(Qt::EditRole)));
  }
  void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
    auto* combo = static_cast<QComboBox*>(AEditor);
    if (combo->currentIndex() >= 0)
      AModel->setData(AIndex, combo->currentData(), Qt::EditRole);
  }

protected:
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    const int index = IndexOf(AIndex.data(Qt::EditRole));
    if (index >= 0)
      AOption->text = FChoices[index].second;
  }

private:
  int IndexOf(const QVariant& AValue) const {
    if (!AValue.isValid() || AValue.isNull())
      return -1;
    for (int i = 0; i < FChoices.size(); ++i)
      if (FChoices[i].first.toLongLong() == AValue.toLongLong())
        return i;
    return -1;
  }
  QList<QPair<QVariant, QString>> FChoices;
};

// A column that is shown and never edited.
class TReadOnlyDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};
