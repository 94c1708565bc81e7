/*
 * Tests the in-memory dataset: navigation and its Bof/Eof rules, edit, insert and delete states,
 * error messages prefixed with the dataset's name, open and close events, Locate, typed field
 * conversions, named parameters, and nested datasets bound to a master through a dataset-typed
 * field. Fields must be added while the dataset is closed, and a dataset's Open comes after its
 * fields are set. Each fixture builds its data in SetUp so every test starts from the same rows.
 * For nested data, the detail dataset is bound to the master's field before either is opened.
 */
#include "host/dataset/MemDataSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <gtest/gtest.h>

namespace {

// A three-row table: id, name, amount.
class MemDataSetTest : public ::testing::Test
{
protected:
  // The three fields are added before Open because AddField on an open dataset throws. SetUp ends
  // with First, so each test starts on record 1 with Bof true.
  void SetUp() override
  {
    ds.AddField(QStringLiteral("id"), ftInteger);
    // The length 10 bounds the text this fixed-length field keeps. All three names fit, while the
    // size-3 field in the typed-values test cuts longer text.
    ds.AddField(QStringLiteral("name"), ftString, 10);
    ds.AddField(QStringLiteral("amount"), ftFloat);
    ds.Open();
    AddRow(1, QStringLiteral("Alpha"), 1.5);
    AddRow(2, QStringLiteral("beta"), 2.5);
    AddRow(3, QStringLiteral("Gamma"), 3.5);
    ds.First();
  }

  // Append enters insert mode, which the field setters need; outside edit or insert they throw.
  // Post stores the row and leaves insert mode.
  void AddRow(int AId, const QString& AName, double AAmount)
  {
    ds.Append();
    ds.FieldByName(QStringLiteral("id"))->SetAsInteger(AId);
    ds.FieldByName(QStringLiteral("name"))->SetAsString(AName);
    ds.FieldByName(QStringLiteral("amount"))->SetAsFloat(AAmount);
    ds.Post();
  }

  // This walk moves the cursor. Afterwards it sits on the last record with Eof true, so a caller
  // that checks the position after Ids sees that end state.
  QList<int> Ids()
  {
    QList<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
      ids << ds.FieldByName(QStringLiteral("id"))->AsInteger();
    return ids;
  }

  // The name given here prefixes the dataset's own error messages, as in "contracts: Field 'nope'
  // not found".
  TMemDataSet ds{QStringLiteral("contracts")};
};

// Reaching the last record with Next does not set Eof. Only a further Next past it does, and RecNo
// stays 3.
TEST_F(MemDataSetTest, NavigationKeepsRecordNumbersAndEnds)
{
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_FALSE(ds.Eof());
  ds.Next();  // past the last record: Eof, still on it
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  ds.SetRecNo(2);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("beta"));
  // MoveBy returns how far it really moved. From record 2, +5 stops at 3 and returns 1. From 3, -5
  // stops at 1 and returns -2, which sets Bof.
  EXPECT_EQ(ds.MoveBy(5), 1);
  EXPECT_EQ(ds.MoveBy(-5), -2);
  EXPECT_TRUE(ds.Bof());
  // Last sets Eof at once, unlike arriving on the last record through Next.
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  // SetRecNo outside 1..RecordCount throws instead of clamping.
  EXPECT_THROW(ds.SetRecNo(4), Exception);
}

TEST_F(MemDataSetTest, EditPostCancelAndDelete)
{
  ds.SetRecNo(2);
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("changed"));
  // Cancel drops the edit buffer, so the stored "beta" reads back.
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("beta"));
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("changed"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("changed"));

  ds.Append();
  // An appended record that is not yet posted has RecNo 0. Cancel removes it and returns to record
  // 2, and the count stays 3.
  EXPECT_EQ(ds.RecNo(), 0);
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.RecNo(), 2);

  ds.Delete();  // the next record becomes current
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 3);
  EXPECT_FALSE(ds.Eof());
  ds.Delete();  // the last one: the cursor stays on the new last record at the end
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 1);
  // Both deletions left only id 1.
  EXPECT_EQ(Ids(), QList<int>({1}));
}

// Delete already advances to the next record, so Next runs only for a kept row; calling it after
// Delete would skip a record. Trace: id 1 is deleted and id 2 becomes current. Id 2 is kept and
// Next moves to id 3. Id 3 is deleted, which leaves id 2 current with Eof true, so the loop ends.
TEST_F(MemDataSetTest, DeletingWhileWalkingVisitsEveryRecord)
{
  ds.First();
  while (!ds.Eof()) {
    if (ds.FieldByName(QStringLiteral("id"))->AsInteger() != 2)
      ds.Delete();
    else
      ds.Next();
  }
  EXPECT_EQ(Ids(), QList<int>({2}));
}

TEST_F(MemDataSetTest, MistakesGiveErrorsNamingTheDataSet)
{
  // Runs the action and returns the Exception's message, or an empty string when nothing was
  // thrown.
  auto message = [](auto&& AAction) {
    try {
      AAction();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("nope")); }), QStringLiteral("contracts: Field 'nope' not found"));
  EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("id"))->SetAsInteger(9); }),
            QStringLiteral("contracts: Dataset not in edit or insert mode"));
  EXPECT_EQ(message([&] { ds.AddField(QStringLiteral("x"), ftString); }),
            QStringLiteral("contracts: Cannot perform this operation on an open dataset"));
  // A field can be made read-only while the dataset is browsing. The refusal comes only on a write
  // in edit mode.
  ds.FieldByName(QStringLiteral("id"))->SetReadOnly(true);
  ds.Edit();
  EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("id"))->SetAsInteger(9); }),
            QStringLiteral("contracts: Field 'id' cannot be modified"));
  // This conversion error carries no dataset-name prefix, unlike the messages above.
  EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("amount"))->SetAsString(QStringLiteral("abc")); }),
            QStringLiteral("'abc' is not a valid Float value for field 'amount'"));
  ds.Cancel();
  ds.Close();
  // After Close, even reading a field throws.
  EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("id"))->AsInteger(); }),
            QStringLiteral("contracts: Cannot perform this operation on a closed dataset"));
}

TEST_F(MemDataSetTest, OpenAndCloseEventsAndRowsGoneAfterClose)
{
  QStringList events;
  ds.BeforeClose = [&](TMemDataSet*) { events << QStringLiteral("before close"); };
  ds.AfterClose = [&](TMemDataSet*) { events << QStringLiteral("after close"); };
  ds.BeforeOpen = [&](TMemDataSet*) { events << QStringLiteral("before open"); };
  // The AfterOpen handler records RecordCount. It reads 0 because Close discarded the rows.
  ds.AfterOpen = [&](TMemDataSet* d) { events << QStringLiteral("after open %1").arg(d->RecordCount()); };
  ds.Close();
  ds.Open();
  EXPECT_EQ(events, QStringList({QStringLiteral("before close"), QStringLiteral("after close"),
                                 QStringLiteral("before open"), QStringLiteral("after open 0")}));
  EXPECT_TRUE(ds.IsEmpty());
  // An empty open dataset is at Bof and Eof together, and its fields read as null.
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("id"))->IsNull());
}

TEST_F(MemDataSetTest, LocateByOneOrMoreKeys)
{
  // Comparison is case-sensitive unless loCaseInsensitive is given. loPartialKey matches a prefix,
  // so "gam" finds "Gamma".
  EXPECT_FALSE(ds.Locate(QStringLiteral("name"), {QStringLiteral("BETA")}));
  EXPECT_TRUE(ds.Locate(QStringLiteral("name"), {QStringLiteral("BETA")}, loCaseInsensitive));
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.Locate(QStringLiteral("name"), {QStringLiteral("gam")}, loCaseInsensitive | loPartialKey));
  EXPECT_EQ(ds.RecNo(), 3);
  // Several fields are separated by ";" with one value each. The text "1" converts to match the
  // integer id 1.
  EXPECT_TRUE(ds.Locate(QStringLiteral("id;amount"), {QStringLiteral("1"), 1.5}));
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_FALSE(ds.Locate(QStringLiteral("id;amount"), {1, 2.5}));
  // A value that cannot convert to the field's type makes Locate return false instead of throwing.
  // Neither failure moves the cursor from record 1.
  EXPECT_FALSE(ds.Locate(QStringLiteral("id"), {QStringLiteral("not a number")}));
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST(MemDataSetValues, TypedFieldsConvertAndReadBack)
{
  TMemDataSet ds;
  // German settings make the comma the decimal separator for both parsing and AsString.
  TFormatSettings german = TFormatSettings::German();
  ds.SetFormatSettings(german);
  TField* text = ds.AddField(QStringLiteral("text"), ftString, 3);
  TField* number = ds.AddField(QStringLiteral("number"), ftLargeint);
  TField* amount = ds.AddField(QStringLiteral("amount"), ftCurrency);
  TField* flag = ds.AddField(QStringLiteral("flag"), ftBoolean);
  TField* day = ds.AddField(QStringLiteral("day"), ftDate);
  TField* blob = ds.AddField(QStringLiteral("blob"), ftBlob);
  TField* memo = ds.AddField(QStringLiteral("memo"), ftMemo);
  ds.Open();
  ds.Append();
  text->SetAsString(QStringLiteral("abcdef"));  // fixed length: cut to its size
  // This value is above 2^53, where a double cannot hold every integer. Reading it back exactly
  // shows the large-integer field keeps all its digits.
  number->SetAsString(QStringLiteral("9007199254740993"));
  amount->SetAsString(QStringLiteral("12,5"));  // the dataset's format
  flag->SetAsString(QStringLiteral("true"));
  day->SetAsString(QStringLiteral("2024-02-29"));
  blob->SetAsBytes(QByteArray("\x00\xff", 2));
  memo->SetAsString(QStringLiteral("Zeile 1\r\nÄrger"));
  ds.Post();
  EXPECT_EQ(text->AsString(), QStringLiteral("abc"));
  EXPECT_EQ(number->AsLargeInt(), Q_INT64_C(9007199254740993));
  EXPECT_DOUBLE_EQ(amount->AsFloat(), 12.5);
  EXPECT_EQ(amount->AsString(), QStringLiteral("12,5"));
  EXPECT_TRUE(flag->AsBoolean());
  // A boolean reads back as the text "True", whatever spelling was written.
  EXPECT_EQ(flag->AsString(), QStringLiteral("True"));
  EXPECT_DOUBLE_EQ(day->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(day->Value(), QVariant(QDate(2024, 2, 29)));
  EXPECT_EQ(blob->AsBytes(), QByteArray("\x00\xff", 2));
  EXPECT_EQ(memo->AsBytes(), QStringLiteral("Zeile 1\r\nÄrger").toUtf8());

  ds.Edit();
  day->SetAsString(QString());  // empty text clears a non-text field
  number->SetValue(2.5);        // floats round into integer fields
  ds.Post();
  EXPECT_TRUE(day->IsNull());
  // A null date reads as MinDateTime through AsDateTime, while Value gives a null variant.
  EXPECT_EQ(day->AsDateTime(), MinDateTime);
  EXPECT_TRUE(VarIsNull(day->Value()));
  EXPECT_EQ(number->AsLargeInt(), 2);  // ties to even
}

// Parameter names are compared ignoring case, both when looking one up and when refusing a
// duplicate. A new parameter is null until set. FindParam returns nullptr for an unknown name,
// where ParamByName throws.
TEST(MemDataSetParams, NamedParametersIgnoreCase)
{
  TMemDataSet ds;
  ds.Params().CreateParam(ftInteger, QStringLiteral("MasterId"));
  EXPECT_TRUE(ds.Params().ParamByName(QStringLiteral("masterid")).IsNull());
  ds.Params().ParamByName(QStringLiteral("MASTERID")).SetValue(7);
  EXPECT_EQ(ds.Params().Items(0).AsString(), QStringLiteral("7"));
  EXPECT_EQ(ds.Params().FindParam(QStringLiteral("other")), nullptr);
  EXPECT_THROW(ds.Params().ParamByName(QStringLiteral("other")), Exception);
  EXPECT_THROW(ds.Params().CreateParam(ftString, QStringLiteral("masterID")), Exception);
}

// A master with a dataset-typed field "lines" whose rows belong to each master record.
class NestedDataSetTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // These definitions become the nested dataset's fields, which is why lines later reports one
    // field def.
    TFieldDefs lineDefs;
    lineDefs.Add(QStringLiteral("text"), ftString, 20);
    master.AddField(QStringLiteral("id"), ftInteger);
    linesField = master.AddDataSetField(QStringLiteral("lines"), lineDefs);
    // The detail is bound before either dataset opens, and the master opens first.
    lines.SetDataSetField(linesField);
    master.Open();
    lines.Open();
  }

  // APostFirst chooses whether the lines are appended while the master record is still being
  // inserted or after it was posted. The final master.Post runs in both cases.
  void AddMaster(int AId, const QStringList& ALines, bool APostFirst)
  {
    master.Append();
    master.FieldByName(QStringLiteral("id"))->SetAsInteger(AId);
    if (APostFirst)
      master.Post();
    for (const QString& text : ALines) {
      lines.Append();
      lines.FieldByName(QStringLiteral("text"))->SetAsString(text);
      lines.Post();
    }
    master.Post();
  }

  // Walks only the rows that belong to the master's current record.
  QStringList LineTexts()
  {
    QStringList texts;
    for (lines.First(); !lines.Eof(); lines.Next())
      texts << lines.FieldByName(QStringLiteral("text"))->AsString();
    return texts;
  }

  TMemDataSet master{QStringLiteral("master")};
  TMemDataSet lines{QStringLiteral("lines")};
  TField* linesField = nullptr;
};

TEST_F(NestedDataSetTest, RowsFollowTheMastersCurrentRecord)
{
  AddMaster(1, {QStringLiteral("a"), QStringLiteral("b")}, false);  // filled while the master is inserted
  AddMaster(2, {QStringLiteral("c")}, true);                        // filled after the master was posted
  AddMaster(3, {}, true);
  EXPECT_EQ(lines.FieldDefs().Count(), 1);
  master.First();
  EXPECT_EQ(LineTexts(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
  master.Next();
  // Moving the master puts the nested dataset back on its first row.
  EXPECT_EQ(lines.RecNo(), 1);
  EXPECT_EQ(LineTexts(), QStringList({QStringLiteral("c")}));
  master.Next();
  EXPECT_TRUE(lines.IsEmpty());
  EXPECT_TRUE(lines.Eof());
  // Locate on the master switches the nested rows as well: id 1 has two.
  EXPECT_TRUE(master.Locate(QStringLiteral("id"), {1}));
  EXPECT_EQ(lines.RecordCount(), 2);
}

TEST_F(NestedDataSetTest, PendingNestedEditIsPostedWhenTheMasterMoves)
{
  AddMaster(1, {QStringLiteral("a")}, true);
  AddMaster(2, {}, true);
  master.First();
  lines.Edit();
  lines.FieldByName(QStringLiteral("text"))->SetAsString(QStringLiteral("changed"));
  // Moving the master posts the pending nested edit instead of dropping it.
  master.Next();
  master.First();
  EXPECT_EQ(LineTexts(), QStringList({QStringLiteral("changed")}));
}

TEST_F(NestedDataSetTest, ClosingOrDestroyingTheMasterLeavesNestedDataSetsSafe)
{
  AddMaster(1, {QStringLiteral("a")}, true);
  master.Close();
  EXPECT_FALSE(lines.Active());
  // Closing the master closes the nested dataset, and the nested one cannot open while its master
  // is closed.
  EXPECT_THROW(lines.Open(), Exception);
  master.Open();
  lines.Open();
  EXPECT_TRUE(lines.IsEmpty());
  EXPECT_THROW(lines.Append(), Exception);  // the master has no record yet
  auto other = std::make_unique<TMemDataSet>();
  TFieldDefs defs;
  defs.Add(QStringLiteral("x"), ftInteger);
  auto nested = std::make_unique<TMemDataSet>();
  nested->SetDataSetField(other->AddDataSetField(QStringLiteral("sub"), defs));
  // Destroying the dataset that owns the field clears the nested dataset's link to it to nullptr.
  other.reset();
  EXPECT_EQ(nested->DataSetField(), nullptr);
}

}  // namespace
