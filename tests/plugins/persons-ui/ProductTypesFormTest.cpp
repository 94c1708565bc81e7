// The product types form without a screen: the tree by the groups' text, the account of the type chosen
// between the two dates, the date buttons and the charts' data.
#include "plugins/src/persons-ui/_frmPluginNWMProductTypes.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/rtl/Variant.h"

namespace {

class ProductTypesFormTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    HostClock::setFixed(EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
    const qint64 shares = Insert(QStringLiteral("nwm_producttypegroups"), {{QStringLiteral("descr"), QStringLiteral("Aktien")}});
    const qint64 funds = Insert(QStringLiteral("nwm_producttypegroups"), {{QStringLiteral("descr"), QStringLiteral("Fonds")}});
    Fund = Type(QStringLiteral("Fonds A"), funds, 1);
    Stock = Type(QStringLiteral("Aktie B"), shares, 0);
    Type(QStringLiteral("Fonds C"), funds, 0);
    // A type without group, with an id beyond 32 bits.
    Loose = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("id"), Q_INT64_C(5000000000)},
                                                        {QStringLiteral("descr"), QStringLiteral("Einzeln")}});
    Account(Fund, EncodeDate(2022, 6, 30), 100);
    Account(Fund, EncodeDate(2023, 5, 31), 110);
    Account(Fund, EncodeDate(2024, 1, 31), 120);
    Account(Fund, EncodeDateTime(2024, 12, 31, 23, 0, 0, 0), 130);
    Account(Stock, EncodeDate(2024, 2, 29), 50);
  }
  qint64 Type(const QString& AName, qint64 AGroup, int ABreakDown) {
    return Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), AName},
                                                       {QStringLiteral("producttypegroupid"), AGroup},
                                                       {QStringLiteral("bkdmode"), ABreakDown}});
  }
  void Account(qint64 AType, TDateTime ADate, double ANav) {
    Insert(QStringLiteral("nwm_producttypeaccount"), {{QStringLiteral("prtypeid"), AType}, {QStringLiteral("valdate"), ADate},
                                                      {QStringLiteral("nav"), ANav}, {QStringLiteral("shares"), 10},
                                                      {QStringLiteral("amount"), ANav * 10}});
  }
  // The tree: "text" per root node, "group: child, child" for a node with children.
  static QStringList Tree(TfrmPluginNWMProductTypes& AForm) {
    QStringList lines;
    QStandardItemModel& tree = AForm.Tree();
    for (int i = 0; i < tree.rowCount(); ++i) {
      QStandardItem* node = tree.item(i);
      QStringList children;
      for (int c = 0; c < node->rowCount(); ++c) children << node->child(c)->text();
      lines << (children.isEmpty() ? node->text() : node->text() + QStringLiteral(": ") + children.join(QStringLiteral(", ")));
    }
    return lines;
  }
  // The account rows' nav values, as the list has them (newest first).
  static QList<double> Navs(TfrmPluginNWMProductTypes& AForm) {
    QList<double> navs;
    TQVRecordSet& account = AForm.ProductTypeAccount();
    for (int row = 0; account.Active() && row < account.RecordCount(); ++row) navs << account.Value(row, QStringLiteral("nav")).toDouble();
    return navs;
  }

  qint64 Fund = -1, Stock = -1, Loose = -1;
};

TEST_F(ProductTypesFormTest, TheTreeGroupsByTheGroupsTextAndAGroupNodeEmptiesTheAccount) {
  TfrmPluginNWMProductTypes form;
  form.AfterShow(true);
  EXPECT_EQ(Tree(form), (QStringList{"Einzeln", "Aktien: Aktie B", "Fonds: Fonds A, Fonds C"}));
  EXPECT_EQ(form.GetSelectedProductTypeID(), -1);
  EXPECT_FALSE(form.ProductTypeAccount().Active());

  form.SetSelectedProductTypeID(Loose);
  EXPECT_EQ(form.GetSelectedProductTypeID(), Q_INT64_C(5000000000));
  EXPECT_EQ(form.SelectedNode().data().toString(), "Einzeln");

  form.SetSelectedProductTypeID(Fund);
  EXPECT_TRUE(form.NavVisible());
  EXPECT_EQ(Navs(form), (QList<double>{130, 120, 110}));  // from 1 March 2023, open to the future
  ASSERT_TRUE(form.ChartsHaveData());
  const QList<QPointF> points = form.ChartPoints(QStringLiteral("nav"));
  ASSERT_EQ(points.size(), 3);
  EXPECT_EQ(points.first().y(), 110);  // oldest first
  EXPECT_EQ(points.first().x(), double(QDateTime(QDate(2023, 5, 31), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()));
  EXPECT_EQ(form.ChartPoints(QStringLiteral("amount")).last().y(), 1300);

  form.SelectNode(form.Tree().index(2, 0));  // the group "Fonds"
  EXPECT_EQ(form.GetSelectedProductTypeID(), TfrmPluginNWMProductTypes::GroupNodeID);
  EXPECT_FALSE(form.ProductTypeAccount().Active());
  EXPECT_FALSE(form.ChartsHaveData());
  EXPECT_TRUE(form.ChartPoints(QStringLiteral("nav")).isEmpty());
  EXPECT_FALSE(form.NavVisible());

  // One row: the list has it, the charts have nothing; booked by account value: no "NAV" tab.
  form.SetSelectedProductTypeID(Stock);
  EXPECT_EQ(Navs(form), (QList<double>{50}));
  EXPECT_FALSE(form.ChartsHaveData());
  EXPECT_FALSE(form.NavVisible());
}

TEST_F(ProductTypesFormTest, TheDateButtonsAndTheBoundsOfTheAccount) {
  TfrmPluginNWMProductTypes form;
  int told = 0;
  form.OnChanged = [&told] { ++told; };
  form.AfterShow(true);
  EXPECT_EQ(form.DateFrom(), QDate(2023, 3, 1));
  EXPECT_FALSE(form.DateTo().isValid());
  form.SetSelectedProductTypeID(Fund);

  struct TStep {
    const char* Name;
    QDate From;  // set before the button (null: emptied)
    void (TfrmPluginNWMProductTypes::*Button)();
    QDate ExpectedFrom, ExpectedTo;
    QList<double> Navs;
  };
  const TStep steps[] = {
      {"back from an empty date (today)", QDate(), &TfrmPluginNWMProductTypes::MonthBack, QDate(2024, 2, 1), QDate(2025, 2, 28), {130}},
      {"back", QDate(2024, 2, 1), &TfrmPluginNWMProductTypes::MonthBack, QDate(2024, 1, 1), QDate(2025, 1, 31), {130, 120}},
      {"forward", QDate(2024, 1, 20), &TfrmPluginNWMProductTypes::MonthForward, QDate(2024, 2, 1), QDate(2025, 2, 28), {130}},
      {"forward from an empty date", QDate(), &TfrmPluginNWMProductTypes::MonthForward, QDate(2024, 4, 1), QDate(2025, 4, 30), {130}},
      // The whole year reaches to the end of 31 December.
      {"whole year", QDate(2020, 1, 1), &TfrmPluginNWMProductTypes::WholeYear, QDate(2024, 1, 1), QDate(2024, 12, 31), {130, 120}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    form.SetDateFrom(step.From);
    (form.*step.Button)();
    EXPECT_EQ(form.DateFrom(), step.ExpectedFrom);
    EXPECT_EQ(form.DateTo(), step.ExpectedTo);
    EXPECT_EQ(Navs(form), step.Navs);
  }

  // The user's dates: an emptied from-date drops the lower bound, the to-date keeps its whole day.
  form.SetDateTo(QDate(2024, 1, 31));
  EXPECT_EQ(Navs(form), (QList<double>{120}));
  form.SetDateFrom(QDate());
  EXPECT_EQ(Navs(form), (QList<double>{120, 110, 100}));
  form.SetDateTo(QDate());
  EXPECT_EQ(Navs(form), (QList<double>{130, 120, 110, 100}));
  EXPECT_GT(told, 0);

  // A later show keeps the dates and the type chosen, read again.
  Account(Fund, EncodeDate(2021, 1, 1), 90);
  form.AfterShow(false);
  EXPECT_EQ(form.GetSelectedProductTypeID(), Fund);
  EXPECT_FALSE(form.DateFrom().isValid());
  EXPECT_EQ(Navs(form), (QList<double>{130, 120, 110, 100, 90}));
}

}  // namespace
