/*
 * Checks that the exception types keep a UTF-8 message and report their class name. It also checks
 * that the abort error carries its jump data, and that Abort and Assert throw the expected types
 * with a message that can be replaced.
 */
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, MessagesClassNamesAndAssertions)
{
    try {
        throw ENWMCalculationAbortError(QString::fromUtf8("Vertrag fehlt: Müller"), 2, qint64(1) << 40);
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), "ENWMCalculationAbortError");
        EXPECT_STREQ(e.what(), "Vertrag fehlt: M\xc3\xbcller");
        const auto& abort = dynamic_cast<const ENWMCalculationAbortError&>(e);
        EXPECT_EQ(abort.JumpType(), 2);
        // The ID is 2^40, so it only survives if the jump ID is stored in 64 bits.
        EXPECT_EQ(abort.JumpID(), qint64(1) << 40);
    }
    EXPECT_THROW(Abort(), EAbort);
    EXPECT_NO_THROW(Assert(true, "fine"));
    try {
        // Assert(false) must throw; FAIL catches it returning normally.
        Assert(false, "state 7 has no handler");
        FAIL() << "Assert(false) returned";
    } catch (EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "state 7 has no handler");
        e.SetMessage("changed");
        EXPECT_STREQ(e.what(), "changed");
    }
}
