/*
 * Tests how variants keep SQL-style Null apart from Unassigned, and how they convert to text,
 * integers, floats, booleans and date-time values, with defaults.
 */
#include "host/rtl/Variant.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(Variant, NullAndUnassignedStayApart)
{
    struct Case
    {
        const char* name;
        QVariant value;
        bool null, empty;
    } cases[] = {
        {"Null()", Null(), true, false},
        {"Unassigned()", Unassigned(), false, true},
        {"typed SQL NULL", QVariant(QMetaType::fromType<QString>()), true, false},
        {"empty string", QVariant(QString()), false, false},
        {"zero", QVariant(0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarIsNull(c.value), c.null);
        EXPECT_EQ(VarIsEmpty(c.value), c.empty);
        EXPECT_EQ(VarIsNullOrEmpty(c.value), c.null || c.empty);
    }
}

TEST(Variant, ConversionsWithDefaults)
{
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStr(Unassigned()), "");
    EXPECT_EQ(VarToStr(true), "True");
    EXPECT_EQ(VarToStr(2.5), "2.5");
    EXPECT_EQ(VarToStr(qint64(1) << 40), "1099511627776");
    EXPECT_EQ(VarToStr(QDateTime(QDate(2024, 3, 5), QTime(7, 8))), "2024-03-05 07:08:00.000");

    EXPECT_EQ(VarToInt64Def(Null(), -1), -1);
    EXPECT_EQ(VarToInt64Def("12", -1), 12);
    // Text with trailing junk does not convert, so the default comes back.
    EXPECT_EQ(VarToInt64Def("12x", -1), -1);
    EXPECT_EQ(VarToInt64Def(qint64(1) << 40, -1), qint64(1) << 40);

    EXPECT_EQ(VarToFloatDef(Unassigned(), 9), 9);
    EXPECT_EQ(VarToFloatDef("2.5", 9), 2.5);
    EXPECT_EQ(VarToFloatDef(3, 9), 3);

    EXPECT_TRUE(VarToBoolDef("TRUE", false));
    EXPECT_FALSE(VarToBoolDef("0", true));
    EXPECT_TRUE(VarToBoolDef("maybe", true));
    EXPECT_FALSE(VarToBoolDef(Null(), false));

    // Day 1 is 1899-12-31, so 1899-12-29 is day -1. 06:00 adds a quarter day away from zero,
    // giving -1.25.
    EXPECT_EQ(VarToDateTimeDef(QDate(1899, 12, 31)), 1.0);
    EXPECT_EQ(VarToDateTimeDef("1899-12-29 06:00"), -1.25);
    EXPECT_EQ(VarToDateTimeDef(-1.25), -1.25);
    EXPECT_EQ(VarToDateTimeDef("soon", 7.0), 7.0);
    // Null yields MinDateTime when no default is given.
    EXPECT_EQ(VarToDateTimeDef(Null()), MinDateTime);
}
