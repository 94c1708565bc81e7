#include "host/rtl/Exceptions.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "TestDatabase.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/LocalSettings.h"

#include <thread>

namespace {
class SettingsTest : public DbTest {
protected:
    QStringList Catalogues() const override { return {QStringLiteral(":/nwm/catalogue/framework.json")}; }
};

TEST_F(SettingsTest, OneTextPerKeyReadAsTextNumberOrBoolean)
{
    TGlobalSettings s(db());
    s.WriteInt64("NWM", "VPAss", 42);
    s.WriteString("NWM", "HandAss", "17");
    s.WriteString("NWM", "CRSP", "%SOURCE%\\%YEAR%");
    s.WriteBoolean("NWM", "Flag", true);
    s.WriteInt64("NWM", "Big", Q_INT64_C(-5000000000));

    const struct { const char* Key; QString Text; qint64 Int; bool Bool; } cases[] = {
        {"VPAss", "42", 42, false},                            // Int64 written, read as text
        {"HandAss", "17", 17, false},                          // text written, read as Int64
        {"CRSP", "%SOURCE%\\%YEAR%", -1, false},               // not a number: the default
        {"Flag", "1", 1, true},
        {"Big", "-5000000000", Q_INT64_C(-5000000000), false},
        {"Missing", "dflt", -1, false},                        // missing key: every default
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.ReadString("NWM", c.Key, "dflt"), c.Text) << c.Key;
        EXPECT_EQ(s.ReadInt64("NWM", c.Key, -1), c.Int) << c.Key;
        EXPECT_EQ(s.ReadBoolean("NWM", c.Key, false), c.Bool) << c.Key;
    }
    EXPECT_TRUE(s.ReadBoolean("NWM", "Missing", true));
    EXPECT_FALSE(s.ValueExists("nwm", "VPAss")); // sections and keys are taken as written
}

TEST_F(SettingsTest, WriteIsOneUpsertAndOtherThreadsSeeIt)
{
    TGlobalSettings s(db());
    s.WriteInt64("NWM", "USPTreeData", 1);
    s.WriteInt64("NWM", "USPTreeData", 2);
    qint64 seen = 0;
    std::thread reader([&] { seen = TGlobalSettings(db()).ReadInt64("NWM", "USPTreeData"); });
    reader.join();
    EXPECT_EQ(seen, 2);
    TClientSQL rows(db(), "nwm_globalsettings", csaSelect);
    EXPECT_EQ(rows.Execute(), 1);
    s.DeleteKey("NWM", "USPTreeData");
    EXPECT_EQ(s.ReadInt64("NWM", "USPTreeData", 7), 7);
}

TEST_F(SettingsTest, LocalSettingsAreKeptPerUser)
{
    TLocalSettings anna(db(), 1), bob(db(), 2);
    anna.WriteString("ADRCONTRACTS", "View", "grid");
    EXPECT_EQ(anna.ReadString("ADRCONTRACTS", "View"), QStringLiteral("grid"));
    EXPECT_EQ(bob.ReadString("ADRCONTRACTS", "View", "none"), QStringLiteral("none"));
    EXPECT_EQ(TGlobalSettings(db()).ReadString("ADRCONTRACTS", "View", "none"), QStringLiteral("none"));
    EXPECT_THROW(TLocalSettings(db(), -1), Exception);
}
}

// Settings are kept while their table's change stamp stands: a change by another connection (another
// process's, here another database object) is read at the next access, inside and outside a transaction
// of the reader's own writes.
namespace {
TEST_F(SettingsTest, AChangeByAnotherConnectionIsReadAtTheNextAccess)
{
    TGlobalSettings mine(db());
    mine.WriteString("NWM", "CLLV", "3");
    EXPECT_EQ(mine.ReadString("NWM", "CLLV"), QStringLiteral("3"));
    auto other = testDb().OpenAnother({QStringLiteral(":/nwm/catalogue/framework.json")});
    TGlobalSettings(*other).WriteString("NWM", "CLLV", "1");
    EXPECT_EQ(mine.ReadString("NWM", "CLLV"), QStringLiteral("1"));
    {
        TScopedTransaction scope(db());
        EXPECT_EQ(mine.ReadString("NWM", "CLLV"), QStringLiteral("1"));
        mine.WriteString("NWM", "CLLV", "2"); // the transaction's own write counts at once
        EXPECT_EQ(mine.ReadString("NWM", "CLLV"), QStringLiteral("2"));
        scope.Commit();
    }
    EXPECT_EQ(TGlobalSettings(*other).ReadString("NWM", "CLLV"), QStringLiteral("2"));
}
}
