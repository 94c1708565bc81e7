/*
 * Tests TPluginOptions, which keeps NAME=value options per module GUID. Read gives no value at all
 * for a module without rows. Write replaces the value of a name the module already has. Clear
 * removes one module's rows and leaves other modules alone.
 */
#include "TestDatabase.h"
#include "host/framework/PluginOptions.h"

namespace {
class PluginOptionsTest : public DbTest {
protected:
    QStringList Catalogues() const override { return {QStringLiteral(":/nwm/catalogue/users.json")}; }
    const TGUID Module{"{11111111-2222-3333-4444-555555555555}"};
    const TGUID Other{"{99999999-2222-3333-4444-555555555555}"};
};

TEST_F(PluginOptionsTest, AModuleWithoutRowsHasNoListAndWritesReplaceTheValue)
{
    EXPECT_FALSE(TPluginOptions::Read(db(), Module).has_value());
    TPluginOptions::Write(db(), Module, "XMLIMPORT", "0");
    TPluginOptions::Write(db(), Module, "ALPHA", "a=b");
    TPluginOptions::Write(db(), Module, "XMLIMPORT", "1");
    TPluginOptions::Write(db(), Other, "XMLIMPORT", "");
    // ALPHA comes before XMLIMPORT though written after it. The later "1" has replaced "0", and a
    // value may itself hold "=".
    EXPECT_EQ(TPluginOptions::Read(db(), Module).value(), QStringList({"ALPHA=a=b", "XMLIMPORT=1"}));
    // An empty value is still a row, so this module has a list.
    EXPECT_EQ(TPluginOptions::Read(db(), Other).value(), QStringList({"XMLIMPORT="}));
    TPluginOptions::Clear(db(), Module);
    EXPECT_FALSE(TPluginOptions::Read(db(), Module).has_value());
}
}  // namespace
