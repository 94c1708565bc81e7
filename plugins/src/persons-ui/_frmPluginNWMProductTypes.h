#pragma once
// The product types form ("Produkte"): the product types in a tree by their group's text and, for the type
// chosen there, its account (the values the calculation books per product type) between two dates, as a
// history and as the net asset value, shares and volume over time. The group nodes carry the id -2.
#include <QDate>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QStandardItemModel>
#include <QString>
#include <functional>
#include <memory>

class TQVRecordSet;

class TfrmPluginNWMProductTypes {
public:
  static constexpr qint64 GroupNodeID = -2;
  static constexpr int IDRole = Qt::UserRole + 1;

  TfrmPluginNWMProductTypes();
  ~TfrmPluginNWMProductTypes();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginNWMProductTypes")); }

  QStandardItemModel& Tree() { return FTree; }
  TQVRecordSet& ProductTypes() const { return *qvrsProductTypes; }
  TQVRecordSet& ProductTypeAccount() const { return *qvrsProductTypeAccount; }

  // The first show sets the dates (from the first day of the month a year back, to open) and chooses
  // nothing; later shows keep the type chosen. Each show reads the types again and fills the tree.
  void AfterShow(bool AFirst);
  void FillTree();

  // The tree's node chosen (an invalid index: none); the account follows.
  void SelectNode(const QModelIndex& AIndex);
  QModelIndex SelectedNode() const { return FSelected; }
  // -1 without a node, -2 for a group node, else the product type's id.
  qint64 GetSelectedProductTypeID() const;
  // Chooses the first node of that id (none: nothing chosen).
  void SetSelectedProductTypeID(qint64 AID);

  // The account's dates (a null date: that side open). A change made by the user shows the account again.
  QDate DateFrom() const { return FDateFrom; }
  QDate DateTo() const { return FDateTo; }
  void SetDateFrom(const QDate& ADate);
  void SetDateTo(const QDate& ADate);
  // The three date buttons.
  void MonthBack();
  void MonthForward();
  void WholeYear();

  // The tabs "NAV" and "Shares" are for types booked by share value only; the charts have data from two
  // account rows on.
  bool NavVisible() const { return FNavVisible; }
  bool ChartsHaveData() const;
  // The chart's points over the value date (x: milliseconds since the epoch, as shown), oldest first.
  QList<QPointF> ChartPoints(const QString& AField) const;

  // Told after the tree, the node chosen, the dates or the account changed.
  std::function<void()> OnChanged;

private:
  void ShowAccount();
  void SetDates(const QDate& AFrom, const QDate& ATo);
  void StepMonth(int AMonths);
  void Changed() const;

  QString FLanguage = QStringLiteral("de");
  QStandardItemModel FTree;
  QPersistentModelIndex FSelected;
  std::unique_ptr<TQVRecordSet> qvrsProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsProductTypeAccount;
  QDate FDateFrom;
  QDate FDateTo;
  bool FInDateProbChange = false;
  bool FNavVisible = false;
};
