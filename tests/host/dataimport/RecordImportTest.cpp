// The record import behind every import container: identities, match fields, switches, references,
// values, one transaction per item, the "tables" container, and the document reader around them.
#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/ImportCommand.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/dataimport/TablesImportContainer.h"
#include "host/qvxml/QVXMLDataImportRun.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/qvxml/QVXMLTablePartHandler.h"
#include "QVXMLTestSupport.h"
#include "host/rtl/Exceptions.h"
#include "host/framework/CVBLang.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QLocale>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A container with two parts: "items" (rows of t_items through the import schema) and "parents"
// (rows of t_parents whose nested items belong to them).
class TTestContainer {
public:
  // The "parents" part goes straight to t_parents. Items, read through the import schema, get the
  // id of the parent being read (ParentID). OnEndChildPart sets ParentID back when a parents_item
  // ends, so items after it import as top-level items again.
  TTestContainer() : Container(this, QStringLiteral("test")) {
    Container.Parts() = {{QStringLiteral("items"), QStringLiteral("t_items_qvxml")},
                         {QStringLiteral("parents"), QStringLiteral("@table:t_parents")}};
    Container.OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                    const TXMLDataStore& AData) {
      // The parent's row id is kept for the items nested in it. The last argument is true here and
      // for top-level items, and false for nested ones.
      if (AName == u"parents_item") {
        ParentID = Processor.ImportData(APart, AName, AData, QStringLiteral("@table:t_parents"), QStringLiteral("parents_source"),
                                        QStringLiteral("parents_ident"), QStringLiteral("Parent '%s'"), QStringLiteral("descr"),
                                        false, nullptr, true);
      } else if (AName == u"items_item") {
        // Refusing item "2" gives the import-command test exactly one failed record out of three.
        if (AData.Value(QStringLiteral("no")) == u"2")
          throw Exception(QStringLiteral("item two is refused"));
        TXMLDataStore extra;
        // A nested item gets its parent's id as an extra parentid value. The "--refid"="value"
        // entry marks that value as a row key, in the same way refid--refid="value" does in the
        // documents.
        if (ParentID > 0) {
          extra.Add(QStringLiteral("parentid--refid"), QStringLiteral("value"));
          extra.Add(QStringLiteral("parentid"), QString::number(ParentID));
        }
        Processor.ImportData(APart, AName, AData, QStringLiteral("t_items_qvxml"), QStringLiteral("items_source"),
                             QStringLiteral("items_ident"), QStringLiteral("Item '%s'"), QStringLiteral("code"), false, &extra,
                             ParentID <= 0);
      } else if (AName != u"items") {
        // The part element "items" itself needs no work; any other unknown name fails its item.
        throw Exception(QStringLiteral("unknown item ") + AName);
      }
    };
    Container.OnEndChildPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName) {
      if (AName == u"parents_item")
        ParentID = -1;
    };
  }

  TQVXMLImportContainer Container;
  TCustomXMLImportProcessor Processor;
  // -1: no parent is being read.
  qint64 ParentID = -1;
};

// Holds what one Import call produced: the reader's outcome and error text, the lines the session
// logged, and the counts of each part.
struct TImportResult {
  bool Ok = false;
  QString Error;
  QStringList Log;
  QList<QPair<QString, TQVXMLImportCounts>> Counts;

  // Returns the named part's counts, or zero counts if that part imported nothing.
  TQVXMLImportCounts Of(const QString& APart) const {
    for (const auto& [part, counts] : Counts)
      if (part == APart)
        return counts;
    return {};
  }
};

class RecordImportTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/dataimport.json"), QStringLiteral("tests/data/host/dataimport/records.json")};
  }

  TImportResult Import(const QString& ABody, TQVXMLImportOptions AOptions = {}) {
    TImportResult result;
    QByteArray document = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvxmldata application=\"test\">\n") + ABody +
                           QStringLiteral("\n</qvxmldata>\n")).toUtf8();
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    IntfPtr<TQVXMLImportSession> session(
      NewInterfaced<TQVXMLImportSession>(db(), AOptions, [&](const QString& ALine) { result.Log << ALine; }));
    TQVXMLReader reader(session.get());
    result.Ok = reader.Read(&buffer, QStringLiteral("doc"));
    result.Error = reader.ErrorText();
    // The counts are taken even after a failed read, so tests can check the items imported before
    // the fault.
    result.Counts = session->Counts();
    return result;
  }

  // Each row comes back as its field values joined by single spaces, e.g. "1 1" for parentid 1,
  // code 1.
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TableRows(db(), ATable, AFields); }

  qint64 Insert(const QString& ATable, const QList<QPair<QString, QVariant>>& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (const auto& [field, value] : AValues)
      sql.AddField(field, value);
    return sql.Execute();
  }

  // Tests set look-up modes and handlers on this container and processor before they import.
  TTestContainer FTest;
};

const QStringList ItemFields = {QStringLiteral("code"), QStringLiteral("descr"), QStringLiteral("amount")};

TEST_F(RecordImportTest, ReimportsAddNothing) {
  const struct {
    const char* Name;
    const char* Part;
    int Rows;
  } cases[] = {
    {"by identity", R"(<items importsource="S"><items_item items_ident="A1" code="1" descr="x" amount="1"/></items>)", 1},
    {"by source fields", R"(<items><items_item items_sourcefields="code" code="1" descr="x" amount="1"/></items>)", 1},
    {"by identfields, equal lines stay two",
     R"(<items identfields="code,amount"><items_item code="1" descr="x" amount="1"/><items_item code="1" descr="x" amount="1"/></items>)", 2},
    {"two identities stay two",
     R"(<items><items_item items_ident="A" items_sourcefields="code" code="1" amount="1"/><items_item items_ident="B" items_sourcefields="code" code="1" amount="1"/></items>)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts again on an empty database; the fixture's own TearDown still runs at the
    // end of the test.
    TearDown();
    SetUp();
    const TImportResult first = Import(QString::fromUtf8(c.Part));
    ASSERT_TRUE(first.Ok) << first.Error.toStdString();
    EXPECT_EQ(first.Of(QStringLiteral("items")).Inserted, c.Rows);
    const TImportResult second = Import(QString::fromUtf8(c.Part));
    ASSERT_TRUE(second.Ok) << second.Error.toStdString();
    EXPECT_EQ(second.Of(QStringLiteral("items")).Inserted, 0);
    EXPECT_EQ(second.Of(QStringLiteral("items")).Updated, 0);
    EXPECT_EQ(second.Of(QStringLiteral("items")).Unchanged, c.Rows);
    EXPECT_EQ(Rows(QStringLiteral("t_items"), ItemFields).size(), c.Rows);
    // A changed value is an update, of that row alone.
    const TImportResult changed = Import(QString::fromUtf8(c.Part).replace(QStringLiteral("descr=\"x\""), QStringLiteral("descr=\"y\"")));
    // A changed descr updates each row of its case; the case without descr is left unchanged by
    // the replace, so it updates nothing.
    EXPECT_EQ(changed.Of(QStringLiteral("items")).Updated, QString::fromUtf8(c.Part).contains(u"descr") ? c.Rows : 0);
    EXPECT_EQ(Rows(QStringLiteral("t_items"), ItemFields).size(), c.Rows);
  }
}

// Items of a nested part are numbered by what their own part element names, within their parent: equal
// items of two parents stay apart and are found again, and the parent's fields number none of them.
TEST_F(RecordImportTest, NestedItemsAreIdentifiedWithinTheirParent) {
  // P1 has two equal items, P2 one item equal to them, and P3 one item with neither identfields
  // nor an ident.
  const QString document = QStringLiteral(
    "<parents identfields=\"descr\">\n"
    " <parents_item descr=\"P1\"><items identfields=\"code\"><items_item code=\"1\" amount=\"5\"/><items_item code=\"1\" amount=\"5\"/></items></parents_item>\n"
    " <parents_item descr=\"P2\"><items identfields=\"code\"><items_item code=\"1\" amount=\"5\"/></items></parents_item>\n"
    " <parents_item descr=\"P3\"><items><items_item code=\"9\"/></items></parents_item>\n"
    "</parents>");
  const TImportResult first = Import(document);
  ASSERT_TRUE(first.Ok) << first.Error.toStdString() << first.Log.join(u'\n').toStdString();
  // Each part counts its own items: three parents, four items.
  EXPECT_EQ(first.Of(QStringLiteral("parents")).Inserted, 3);
  EXPECT_EQ(first.Of(QStringLiteral("items")).Inserted, 4);
  const QStringList rows = Rows(QStringLiteral("t_items"), {QStringLiteral("parentid"), QStringLiteral("code")});
  // Parents 1 to 3 in document order; P1's two equal items stay two rows.
  EXPECT_EQ(rows, (QStringList{QStringLiteral("1 1"), QStringLiteral("1 1"), QStringLiteral("2 1"), QStringLiteral("3 9")}));
  const TImportResult second = Import(document);
  EXPECT_EQ(second.Of(QStringLiteral("parents")).Unchanged, 3);
  // P3's item has no identity, so it comes in again as a new row; the other three are found.
  EXPECT_EQ(second.Of(QStringLiteral("items")).Inserted, 1) << "the item without identity of its own comes again";
  EXPECT_EQ(second.Of(QStringLiteral("items")).Unchanged, 3);
  // Only the first three rows are compared, because P3's item now has a second row.
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("parentid"), QStringLiteral("code")}).mid(0, 3), rows.mid(0, 3));
}

TEST_F(RecordImportTest, ARowDeletedSinceItsImportComesBack) {
  const QString part = QStringLiteral(R"(<items importsource="S"><items_item items_ident="A1" code="1"/></items>)");
  ASSERT_TRUE(Import(part).Ok);
  TClientSQL remove(db(), QStringLiteral("t_items"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("code"), QStringLiteral("1"));
  remove.Execute();
  // The ident A1 is still known, but its row is gone, so the item inserts the row again instead of
  // failing.
  EXPECT_EQ(Import(part).Of(QStringLiteral("items")).Inserted, 1);
  EXPECT_EQ(Import(part).Of(QStringLiteral("items")).Unchanged, 1);
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("code")}), QStringList{QStringLiteral("1")});
  // The new row reuses the existing ident record; no second one is added.
  EXPECT_EQ(Rows(QStringLiteral("nwm_importidents"), {QStringLiteral("ident")}), QStringList{QStringLiteral("A1")});
}

TEST_F(RecordImportTest, SwitchesAndSettledRows) {
  const QString part = QStringLiteral(R"(<items><items_item items_sourcefields="code" code="1" descr="%1"/></items>)");
  ASSERT_TRUE(Import(part.arg("old")).Ok);
  // Modify existing off: the row is left.
  TQVXMLImportOptions keep;
  keep.ModifyExisting = false;
  // With ModifyExisting off, the match on code is skipped and descr stays "old".
  TImportResult left = Import(part.arg("new"), keep);
  EXPECT_EQ(left.Of(QStringLiteral("items")).Skipped, 1);
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("descr")}), QStringList{QStringLiteral("old")});
  // The part element's switch, overridden by the options.
  EXPECT_EQ(Import(QStringLiteral(R"(<items modifyexisting="0"><items_item items_sourcefields="code" code="1" descr="new"/></items>)")).Of(QStringLiteral("items")).Skipped, 1);
  TQVXMLImportOptions modify;
  modify.ModifyExisting = true;
  // The option overrides the part element's modifyexisting="0", so the row is updated.
  EXPECT_EQ(Import(QStringLiteral(R"(<items modifyexisting="0"><items_item items_sourcefields="code" code="1" descr="new"/></items>)"), modify).Of(QStringLiteral("items")).Updated, 1);
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("descr")}), QStringList{QStringLiteral("new")});
  // Update check off: always a new row.
  TQVXMLImportOptions off;
  off.UpdateCheck = false;
  // With the update check off, no match is sought, which gives a second row with code 1.
  EXPECT_EQ(Import(part.arg("again"), off).Of(QStringLiteral("items")).Inserted, 1);
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("descr")}).size(), 2);

  // Several matches fail the item; a settled row is left and reported.
  TImportResult several = Import(part.arg("x"));
  // Two rows now match code 1, so the item fails and the import reports failure.
  EXPECT_FALSE(several.Ok);
  EXPECT_EQ(several.Of(QStringLiteral("items")).Failed, 1);
  // A row with a calculation pass set (calcpassid 4) counts as settled.
  const qint64 settled = Insert(QStringLiteral("t_items"), {{QStringLiteral("code"), QStringLiteral("9")}, {QStringLiteral("descr"), QStringLiteral("booked")}, {QStringLiteral("calcpassid"), 4}});
  TImportResult skipped = Import(QStringLiteral(R"(<items><items_item items_sourcefields="code" code="9" descr="changed"/></items>)"));
  EXPECT_TRUE(skipped.Ok) << skipped.Error.toStdString();
  // The settled match is skipped without failing the import.
  EXPECT_EQ(skipped.Of(QStringLiteral("items")).Skipped, 1);
  TClientSQL read(db(), QStringLiteral("t_items"), csaSelect);
  read.AddField(QStringLiteral("descr"));
  read.Filters().AddFilter(QStringLiteral("id"), settled);
  read.Execute();
  EXPECT_EQ(read.Rows().value(0).value(0).toString(), QStringLiteral("booked"));
}

TEST_F(RecordImportTest, ValuesAndReferences) {
  const qint64 max = Insert(QStringLiteral("t_refs"), {{QStringLiteral("descr"), QStringLiteral("M")}, {QStringLiteral("firstname"), QStringLiteral("Max")}, {QStringLiteral("name"), QStringLiteral("Muster")}, {QStringLiteral("code"), QStringLiteral("c1")}});
  const qint64 eva = Insert(QStringLiteral("t_refs"), {{QStringLiteral("descr"), QStringLiteral("E")}, {QStringLiteral("firstname"), QStringLiteral("Eva")}, {QStringLiteral("name"), QStringLiteral("Muster")}, {QStringLiteral("code"), QStringLiteral("c2")}});
  // Mode 3 looks refid up by the code field of t_refs.
  FTest.Processor.SetLookupExportField(QStringLiteral("items_item"), QStringLiteral("refid"), QStringLiteral("code"));
  const auto setDisplay = [&](qint64 AID, const QString& AText) {
    TClientSQL sql(db(), QStringLiteral("t_refs"), csaUpdate);
    sql.AddField(QStringLiteral("descr"), AText);
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
  };
  const struct {
    const char* Name;
    int Mode;
    const char* Attributes;
    qint64 Ref;
  } cases[] = {
    {"--refid", 0, R"(refid="%1" refid--refid="value")", eva},
    {"display value (mode 1)", 1, R"(refid="E")", eva},
    {"export field (mode 3)", 3, R"(refid="c1")", max},
    {"source fields, first and last name", 0, R"(refid="Eva Muster" refid--sourcefield="firstname,name")", eva},
    {"source fields, last and first name", 0, R"(refid="Muster Max" refid--sourcefield="firstname,name")", max},
    {"the key where no display value matches (documents of plain ids)", 0, R"(refid="%1")", eva},
    {"a display value that reads as a number wins over a key", 0, R"(refid="%2")", max},
    {"0 names no row: none", 0, R"(refid="0")", 0},
    {"nor does -1", 1, R"(refid="-1")", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Max's display value goes back to "M" in every case except the "%2" one.
    setDisplay(max, QString::fromUtf8(c.Attributes).contains(u"%2") ? QString::number(eva) : QStringLiteral("M"));
    FTest.Processor.SetLookupValueMode(QStringLiteral("items_item"), QStringLiteral("refid"), c.Mode);
    QString attributes = QString::fromUtf8(c.Attributes);
    if (attributes.contains(u"%1"))
      attributes = attributes.arg(eva);
    if (attributes.contains(u"%2"))
      attributes = attributes.arg(eva);  // Max's display value is Eva's key below
    // With the update check off, every case adds a row, so the last row belongs to the case.
    const TImportResult result = Import(QStringLiteral("<items updatecheck=\"0\"><items_item code=\"r\" %1/></items>").arg(attributes));
    ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
    // "0" stores 0, and "-1" is stored as -1; neither names a row.
    EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("refid")}).last(), QString::number(c.Ref));
  }

  // Numbers with "." or ",", whatever the machine's locale; a bad date fails its item only; undeclared
  // attributes are listed once per part; read-only fields are not imported.
  TearDown();
  // The value checks start again on an empty database.
  SetUp();
  // "12,5" gives 12.5 and "1.234,50" gives 1234.5. Item c fails on 2024-02-30, which is not a
  // date, while 2024-02-29 is one. "other" is undeclared and appears twice, and "secret" is
  // read-only.
  const TImportResult values = Import(QStringLiteral(
    R"(<items updatecheck="0"><items_item code="a" amount="12,5" other="1"/><items_item code="b" amount="1.234,50" other="2"/>)"
    R"(<items_item code="c" amount="0.25" bookdate="2024-02-30"/><items_item code="d" amount="3" bookdate="2024-02-29" secret="s"/></items>)"));
  EXPECT_FALSE(values.Ok);
  EXPECT_EQ(values.Of(QStringLiteral("items")).Inserted, 3);
  EXPECT_EQ(values.Of(QStringLiteral("items")).Failed, 1);
  // Only a, b and d are stored; the trailing space is secret's empty value, since that field was
  // not written.
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("code"), QStringLiteral("amount"), QStringLiteral("secret")}),
            (QStringList{QStringLiteral("a 12.5 "), QStringLiteral("b 1234.5 "), QStringLiteral("d 3 ")}));
  EXPECT_EQ(values.Log.filter(QStringLiteral("'other'")).size(), 1);
  EXPECT_EQ(values.Log.filter(QStringLiteral("Item 'c' (doc:")).size(), 1);

  // A whole number above 0 that names no row is refused, naming the field and the line, in the user's
  // language; with a look-up handler 0 is still "none", never a new row.
  for (const auto& [language, line] :
       {std::pair{"de", "Item 'z' (doc:4) fehlgeschlagen: Feld \"refid\": keine Zeile von \"t_refs\" passt zu \"777\""},
        std::pair{"en", "Item 'z' (doc:4) failed: field \"refid\": no row of \"t_refs\" matches \"777\""}}) {
    // The override applies only to this import and is cleared right after it.
    TCVBLang::SetLanguageOverride(QLatin1String(language));
    const TImportResult dangling = Import(QStringLiteral("<items updatecheck=\"0\">\n<items_item code=\"z\" refid=\"777\"/></items>"));
    TCVBLang::SetLanguageOverride(QString());
    EXPECT_EQ(dangling.Of(QStringLiteral("items")).Failed, 1);
    EXPECT_EQ(dangling.Log.filter(QString::fromUtf8(line)).size(), 1) << dangling.Log.join(u'\n').toStdString();
  }
  // Even with a look-up handler for t_refs, a refid of "0" stores 0, and t_refs stays empty after
  // the fresh SetUp.
  FTest.Container.LookupHandlers() = {{0, QStringLiteral("t_refs")}};
  ASSERT_TRUE(Import(QStringLiteral("<items updatecheck=\"0\"><items_item code=\"n\" refid=\"0\"/></items>")).Ok);
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("refid")}).last(), QStringLiteral("0"));
  EXPECT_TRUE(Rows(QStringLiteral("t_refs"), {QStringLiteral("descr")}).isEmpty());
}

// A look-up shown by a column the database computes (a person's full name): its text finds the row; a
// last name, written while look-ups showed it, finds the one person who carries it and fails the item for
// two; the computed column is read like any other and never written.
TEST_F(RecordImportTest, LookUpsByAComputedName) {
  const qint64 graz = Insert(QStringLiteral("t_people"), {{QStringLiteral("name"), QStringLiteral("Private")},
                                                          {QStringLiteral("firstname"), QStringLiteral("Paula")}, {QStringLiteral("city"), QStringLiteral("Graz")}});
  Insert(QStringLiteral("t_people"), {{QStringLiteral("name"), QStringLiteral("Private")}, {QStringLiteral("firstname"), QStringLiteral("Paula")},
                                      {QStringLiteral("city"), QStringLiteral("Wien")}});
  const qint64 otto = Insert(QStringLiteral("t_people"), {{QStringLiteral("name"), QStringLiteral("Other")},
                                                          {QStringLiteral("firstname"), QStringLiteral("Otto")}, {QStringLiteral("city"), QStringLiteral("Linz")}});
  // The database computes fullname as "name, firstname (city)".
  EXPECT_EQ(Rows(QStringLiteral("t_people"), {QStringLiteral("fullname")}),
            QStringList({"Private, Paula (Graz)", "Private, Paula (Wien)", "Other, Otto (Linz)"}));
  const struct {
    const char* Text;
    qint64 Person;  // 0: the item fails
  } cases[] = {{"Private, Paula (Graz)", graz}, {"Other", otto}, {"Private", 0}, {"Nobody", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TImportResult result =
        Import(QStringLiteral("<items updatecheck=\"0\"><items_item code=\"r\" personid=\"%1\"/></items>").arg(QLatin1String(c.Text)));
    EXPECT_EQ(result.Of(QStringLiteral("items")).Inserted, c.Person > 0 ? 1 : 0);
    if (c.Person > 0)
      EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("personid")}).last(), QString::number(c.Person));
  }
  TClientSQL write(db(), QStringLiteral("t_people"), csaUpdate);
  write.AddField(QStringLiteral("fullname"), QStringLiteral("Someone"));
  write.Filters().AddFilter(QStringLiteral("id"), otto);
  // fullname is computed, so writing it throws.
  EXPECT_THROW(write.Execute(), Exception);
}

TEST_F(RecordImportTest, CommandsActOnlyOnThePartsRowsOfTheirSource) {
  // Source A gives rows a1 and a2, source B gives b1. A settled row "s" of source A is added
  // below.
  const QString rows = QStringLiteral(
    R"(<items importsource="A"><items_item items_ident="1" code="a1" amount="1"/><items_item items_ident="2" code="a2" amount="2"/></items>)"
    R"(<items importsource="B"><items_item items_ident="1" code="b1" amount="1"/></items>)");
  const struct {
    const char* Name;
    const char* Part;
    const char* Left;
  } cases[] = {
    {"delete", R"(<items><items_item qvxml_command="delete" importsource="A"/></items>)", "b1 s"},
    {"deleterecords", R"(<items importsource="A"><items_item qvxml_command="deleterecords" filterfield="amount" filtertype="6" filtervalue="1,5"/></items>)", "a1 b1 s"},
    {"sync", R"(<items importsource="A"><items_item qvxml_command="sync" importsource="A"/><items_item items_ident="2" code="a2"/></items>)", "a2 b1 s"},
    {"syncexisting", R"(<items importsource="B"><items_item qvxml_command="syncexisting"/></items>)", "a1 a2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(Import(rows).Ok);
    // A settled row of source A is passed by every command.
    ASSERT_TRUE(Import(QStringLiteral(R"(<items importsource="A"><items_item items_ident="3" code="s" amount="9"/></items>)")).Ok);
    TClientSQL settle(db(), QStringLiteral("t_items"), csaUpdate);
    settle.AddField(QStringLiteral("calcpassid"), 1);
    settle.Filters().AddFilter(QStringLiteral("code"), QStringLiteral("s"));
    settle.Execute();
    const TImportResult result = Import(QString::fromUtf8(c.Part));
    ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
    EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("code")}).join(u' '), QString::fromUtf8(c.Left));
  }
  const TImportResult unnamed = Import(QStringLiteral(R"(<items><items_item qvxml_command="delete"/></items>)"));
  // A delete that names no source is refused.
  EXPECT_FALSE(unnamed.Ok);
}

TEST_F(RecordImportTest, APartWithoutExportEventRefusesAnExport) {
  IntfPtr<TQVXMLImportSession> session(NewInterfaced<TQVXMLImportSession>(db(), TQVXMLImportOptions(), nullptr));
  QString error;
  // A part whose container has no export event fails its export with a message naming the part.
  EXPECT_FALSE(session->GetPartHandler(QStringLiteral("items"))->ExportPart(nullptr, error));
  EXPECT_EQ(error, QStringLiteral("part 'items' has no export"));
}

TEST_F(RecordImportTest, TheImportCommandConvertsAndImportsItemByItem) {
  QTemporaryDir dir;
  const QString store = dir.filePath(QStringLiteral("test.store"));
  const QString config = dir.filePath(QStringLiteral("test.ini"));
  QFile ini(config);
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // The preprocessor reads three records from this config, and item 2 is refused by the container.
  // PostProcessFile names the file that a successful import would write.
  ini.write(QStringLiteral("[QVXML]\nPartName=items\n[Test]\nRecords=3\nPostProcessFile=%1\n").arg(store).toUtf8());
  ini.close();
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  const auto run = [&](const QStringList& AArgs, QByteArray& AOut, QByteArray& AErr) {
    QBuffer out(&AOut), err(&AErr);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    return RunImportCommand(AArgs, db(), main.get(), out, err, false);
  };
  QByteArray out, err;
  // Exit code 1: the import ran, but an item failed; the two good rows stay stored.
  EXPECT_EQ(run({QStringLiteral("--qip"), QStringLiteral(NWM_TEST_PREPROCESSOR), QStringLiteral("--config"), config}, out, err), 1);
  EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("items: 2 eingefügt, 0 geändert, 0 übersprungen, 1 fehlgeschlagen\n"));
  EXPECT_TRUE(err.contains("item two is refused")) << err.toStdString();
  EXPECT_TRUE(err.contains("wurde gespeichert: items 2; die fehlgeschlagenen Einträge nicht")) << err.toStdString();
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("id")}).size(), 2);
  EXPECT_FALSE(QFile::exists(store));  // no post-process request after a failed import

  const struct {
    QStringList Args;
    const char* Error;
  } usage[] = {
    {{}, "keine Eingabe"},
    {{QStringLiteral("--qip"), QStringLiteral("x.qip")}, "--qip braucht --config"},
    {{QStringLiteral("--config"), QStringLiteral("x.ini"), QStringLiteral("a.qvxml")}, "--config braucht --qip"},
    {{QStringLiteral("--update-check"), QStringLiteral("maybe"), QStringLiteral("a.qvxml")}, "--update-check ist on oder off"},
    {{QStringLiteral("--definition"), QStringLiteral("{00000000-0000-0000-0000-000000000001}"), QStringLiteral("a.qvxml")}, "keine Importdefinition"},
  };
  for (const auto& u : usage) {
    out.clear();
    err.clear();
    // Usage errors exit with 2 and say which rule they broke.
    EXPECT_EQ(run(u.Args, out, err), 2) << u.Error;
    EXPECT_TRUE(err.contains(u.Error)) << err.toStdString();
  }
}

TEST_F(RecordImportTest, AnExportRunFillsThePreProcessorsTableFromAContainersPart) {
  QTemporaryDir dir;
  QFile table(dir.filePath(QStringLiteral("export.txt")));
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  // The table file has a typed header line and one existing row.
  table.write("id:Integer;no:String;name:String\n1;A1;one\n");
  table.close();
  TQVXMLImportContainer exporting(this, QStringLiteral("export"));
  exporting.Parts() = {{QStringLiteral("contracts"), QString()}};
  exporting.OnExportData = [](TQVXMLImportContainer&, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText) {
    IntfPtr<TQVXMLTablePartHandler> rows(NewInterfaced<TQVXMLTablePartHandler>(APart, QStringLiteral("c")));
    TQVXMLTableRow row;
    row.Attributes.Add(QStringLiteral("number"), QStringLiteral("X9"));
    row.Attributes.Add(QStringLiteral("name"), QStringLiteral("new"));
    rows->Rows() << row;
    return rows->ExportPart(AWriter, AErrorText);
  };
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  // The config names the table as $APP$export.txt, and Folder points at dir, where that file was
  // written.
  main->Folder = dir.path();
  IntfPtr<TQVXMLImportSession> session(NewInterfaced<TQVXMLImportSession>(db(), TQVXMLImportOptions(), nullptr));
  TQVXMLDataImportRun run(main.get(), nullptr, session.get(), nullptr);
  TQVXMLDataImportRequest request;
  request.LibraryFileName = QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR);
  request.Config = QStringLiteral("[QVXML]\nPartName=contracts\nItemName=c\n[DB]\nTableName=$APP$export.txt\n"
                                  "[Mapping]\nid=id\nno=number\nname=name\n");
  request.ConfigIsText = true;
  request.Function = xpfExportToTables;
  ASSERT_TRUE(run.Run(request)) << run.Result().ErrorText.toStdString();
  ASSERT_TRUE(table.open(QIODevice::ReadOnly));
  // The header is skipped. The exported row is appended with an empty id, since the part sent only
  // number and name.
  EXPECT_EQ(QString::fromUtf8(table.readAll()).split(u'\n', Qt::SkipEmptyParts).mid(1),
            (QStringList{QStringLiteral("1;A1;one"), QStringLiteral(";X9;new")}));
}

TEST_F(RecordImportTest, ADefinitionRunsByItsIDThroughTheAccessor) {
  QTemporaryDir dir;
  QFile document(dir.filePath(QStringLiteral("rows.qvxml")));
  ASSERT_TRUE(document.open(QIODevice::WriteOnly));
  // The definition refers to this document as rows.qvxml, relative to its folder.
  document.write(R"(<qvxmldata><items><items_item items_ident="1" code="d1"/></items></qvxmldata>)");
  document.close();
  QFile definition(dir.filePath(QStringLiteral("rows.qvximport")));
  ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
  definition.write("[Import]\nID={AF965452-5EB0-4B5E-8F09-7511200CEDA1}\nCaption=Rows\nInputs=rows.qvxml\nUpdateCheck=0\n");
  definition.close();
  // The accessor looks up definitions in the folder this variable names.
  qputenv("NWM_QVXML_DIR", dir.path().toUtf8());
  SetHostDatabase(&db());
  TDataImportPlugin plugin;
  QString error;
  EXPECT_TRUE(plugin.ExecuteImport(QStringLiteral("af965452-5eb0-4b5e-8f09-7511200ceda1"), QString(), 0, &error)) << error.toStdString();
  // The same ID is accepted in lower case without braces and in upper case with braces; each run
  // imports one row.
  EXPECT_TRUE(plugin.ExecuteImport(QStringLiteral("{AF965452-5EB0-4B5E-8F09-7511200CEDA1}"), QString(), 0, &error));
  // With the update check off in the definition, the second run adds a second row.
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("code")}).size(), 2);  // update check off in the definition
  EXPECT_FALSE(plugin.ExecuteImport(QStringLiteral("{00000000-0000-0000-0000-000000000001}"), QString(), 0, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("keine Importdefinition {00000000-0000-0000-0000-000000000001}"))) << error.toStdString();
  // The process-wide database and variable are reset, so they do not reach later tests.
  SetHostDatabase(nullptr);
  qunsetenv("NWM_QVXML_DIR");
}

TEST(RecordImportValues, NumbersReadTheSameUnderAnyLocale) {
  TCatalogueField amount;
  amount.Name = QStringLiteral("amount");
  amount.Type = TDbType::Float;
  const QLocale saved;
  for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
    QLocale::setDefault(locale);
    SCOPED_TRACE(locale.name().toStdString());
    // Comma-decimal, dot-thousands and dot-decimal forms all parse to the same number, whichever
    // default locale is set.
    EXPECT_EQ(TCustomXMLImportProcessor::TextToFieldValue(amount, QStringLiteral("12,5")).toDouble(), 12.5);
    EXPECT_EQ(TCustomXMLImportProcessor::TextToFieldValue(amount, QStringLiteral("1.234,50")).toDouble(), 1234.5);
    EXPECT_EQ(TCustomXMLImportProcessor::TextToFieldValue(amount, QStringLiteral("1,234.50")).toDouble(), 1234.5);
    EXPECT_EQ(TCustomXMLImportProcessor::TextToFieldValue(amount, QStringLiteral("0.25")).toDouble(), 0.25);
    EXPECT_THROW(TCustomXMLImportProcessor::TextToFieldValue(amount, QStringLiteral("12 EUR")), EConvertError);
  }
  // The default locale is process-wide and is restored for later tests.
  QLocale::setDefault(saved);
}

TEST_F(RecordImportTest, LookupInsertionCompletesTheNewRow) {
  FTest.Container.LookupHandlers() = {{0, QStringLiteral("t_refs")}};
  FTest.Processor.SetLookupValueMode(QStringLiteral("items_item"), QStringLiteral("refid"), 1);
  // After the handler inserts a missing look-up row, this event fills that row's code with the
  // field's name.
  FTest.Container.OnLookupValueInserted = [](TQVXMLImportContainer&, const TQVXMLImportLookupHandlerItem&,
                                             const TCatalogueField& AField, qint64 ARowID, TXMLImportPartHandler& APart,
                                             const TXMLDataStore&) {
    TClientSQL sql(APart.Session().Database(), QStringLiteral("t_refs"), csaUpdate);
    sql.AddField(QStringLiteral("code"), AField.Name);
    sql.Filters().AddFilter(QStringLiteral("id"), ARowID);
    sql.Execute();
  };
  // The first "New" inserts a t_refs row; the second item finds it, so only one row is created:
  // descr "New", code "refid".
  ASSERT_TRUE(Import(QStringLiteral(R"(<items><items_item code="1" refid="New"/><items_item code="2" refid="New"/></items>)")).Ok);
  EXPECT_EQ(Rows(QStringLiteral("t_refs"), {QStringLiteral("descr"), QStringLiteral("code")}), QStringList{QStringLiteral("New refid")});
}

TEST_F(RecordImportTest, ANestedFailureFailsTheCallingItemWhole) {
  const TImportResult result = Import(QStringLiteral(
    "<parents>\n"
    " <parents_item descr=\"P1\"><items><items_item code=\"1\"/><items_item code=\"2\" bookdate=\"nonsense\"/></items></parents_item>\n"
    " <parents_item descr=\"P2\"><items><items_item code=\"3\"/></items></parents_item>\n"
    "</parents>"));
  // P1's second item has a bad date, which fails P1 as a whole: neither P1 nor its item 1 is
  // stored.
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(Rows(QStringLiteral("t_parents"), {QStringLiteral("descr")}), QStringList{QStringLiteral("P2")});
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("code")}), QStringList{QStringLiteral("3")});
  EXPECT_EQ(result.Of(QStringLiteral("parents")).Failed, 1);
  // P2 and its item, each in its own part; the failed item counts once, in the top-level part.
  EXPECT_EQ(result.Of(QStringLiteral("parents")).Inserted, 1);
  EXPECT_EQ(result.Of(QStringLiteral("items")).Inserted, 1);
}

// The reader alone hands on the items before the fault; the data-import run reads a document through
// before its first item, so that such a document stores nothing (test_nwmhost_refused_imports).
TEST_F(RecordImportTest, AGarbledDocumentKeepsTheItemsBeforeTheFault) {
  const TImportResult result = Import(QStringLiteral("<items>\n<items_item code=\"1\"/>\n<items_item code=\"2\">\n<items_item code=\"3\"/>\n</items>"));
  EXPECT_FALSE(result.Ok);
  EXPECT_TRUE(result.Error.startsWith(QStringLiteral("doc:7:"))) << result.Error.toStdString();
  // Item 1 ended before the fault and is kept. Item 3 is nested inside the unclosed item 2 and is
  // not stored.
  EXPECT_EQ(Rows(QStringLiteral("t_items"), {QStringLiteral("code")}), QStringList{QStringLiteral("1")});
}

TEST_F(RecordImportTest, TheTablesContainerImportsConfigurationRowsAndRefusesOthers) {
  // The Insert inside arg runs before the import, so "other" gets id 1 and the imported r1 gets id
  // 2. "uses first" finds r1 by its ident, giving 2, and "by id" takes 1 as a key.
  const TImportResult result = Import(QStringLiteral(
    R"(<t_refs><t_refs_item t_refs_ident="r1" descr="first"/></t_refs>)"
    R"(<t_config><t_config_item descr="uses first" refid="r1"/><t_config_item descr="by id" refid="%1" refid--refid="value"/></t_config>)")
                                        .arg(Insert(QStringLiteral("t_refs"), {{QStringLiteral("descr"), QStringLiteral("other")}})));
  ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("t_config"), {QStringLiteral("descr"), QStringLiteral("refid")}),
            (QStringList{QStringLiteral("uses first 2"), QStringLiteral("by id 1")}));
  // A booking table, the ident table and a table imported by its own part are all refused.
  for (const char* table : {"t_bookings", "nwm_importidents", "t_items"}) {
    SCOPED_TRACE(table);
    const TImportResult refused = Import(QStringLiteral("<%1><%1_item/></%1>").arg(QString::fromUtf8(table)));
    EXPECT_FALSE(refused.Ok);
  }
  EXPECT_EQ(TTablesImportContainer::Refusal(db().Catalogue(), QStringLiteral("t_parents")),
            QStringLiteral("'t_parents' is imported by the part 'parents'"));
  EXPECT_EQ(TTablesImportContainer::Refusal(db().Catalogue(), QStringLiteral("t_bookings")),
            QStringLiteral("'t_bookings' is a booking table"));
}

TEST_F(RecordImportTest, TheTablesContainerImportsOpenRowsOfAConfigurationTableWithAPass) {
  const TImportResult first = Import(QStringLiteral(
    R"(<t_fixed><t_fixed_item t_fixed_ident="f1" descr="plain" amount="10"/><t_fixed_item t_fixed_ident="f2" descr="open" amount="20" calcpassid="0"/>)"
    R"(<t_fixed_item t_fixed_ident="f3" descr="settled" amount="30" calcpassid="3"/></t_fixed>)"));
  // calcpassid 3 fails its item; an item with no calcpassid stores 0.
  EXPECT_FALSE(first.Ok);
  EXPECT_EQ(first.Of(QStringLiteral("t_fixed")).Inserted, 2);
  EXPECT_EQ(first.Of(QStringLiteral("t_fixed")).Failed, 1);
  EXPECT_TRUE(first.Log.join(u'\n').contains(QStringLiteral("calcpassid '3' is not 0"))) << first.Log.join(u'\n').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("t_fixed"), {QStringLiteral("descr"), QStringLiteral("amount"), QStringLiteral("calcpassid")}),
            (QStringList{QStringLiteral("plain 10 0"), QStringLiteral("open 20 0")}));

  // Once a pass has used a row, importing it again leaves it as it is.
  TClientSQL settle(db(), QStringLiteral("t_fixed"), csaUpdate);
  settle.AddField(QStringLiteral("calcpassid"), 7);
  settle.Filters().AddFilter(QStringLiteral("descr"), QStringLiteral("plain"));
  settle.Execute();
  const TImportResult again = Import(QStringLiteral(
    R"(<t_fixed><t_fixed_item t_fixed_ident="f1" descr="plain" amount="99"/><t_fixed_item t_fixed_ident="f2" descr="open" amount="21"/></t_fixed>)"));
  ASSERT_TRUE(again.Ok) << again.Error.toStdString();
  // "plain" now has pass 7, so it is skipped and keeps amount 10, while "open" is updated to 21.
  EXPECT_EQ(again.Of(QStringLiteral("t_fixed")).Skipped, 1);
  EXPECT_EQ(Rows(QStringLiteral("t_fixed"), {QStringLiteral("descr"), QStringLiteral("amount"), QStringLiteral("calcpassid")}),
            (QStringList{QStringLiteral("plain 10 7"), QStringLiteral("open 21 0")}));
  EXPECT_TRUE(TTablesImportContainer::Refusal(db().Catalogue(), QStringLiteral("t_fixed")).isEmpty());
}

}  // namespace
