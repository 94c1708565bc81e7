// What only the client flavour of the general calculation module carries.
#include "plugins/src/generalcalc-ui/_CalvaneScriptErrorPos.h"

#include <gtest/gtest.h>

namespace {

// The editors put the caret at (column, line) of a script error position.
TEST(CalvaneClient, ScriptErrorPositions) {
  const struct {
    const char* Text;
    QPoint Point;  // x = column, y = line
  } positions[] = {{"12:7", {7, 12}}, {"a:b", {0, 0}}, {"17", {17, 0}}, {"", {0, 0}}};
  for (const auto& c : positions) {
    QPoint point(-1, -1);
    ParseScriptErrorPos(QLatin1String(c.Text), point);
    EXPECT_EQ(point, c.Point) << c.Text;
  }
}

}  // namespace
