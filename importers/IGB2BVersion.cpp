/*
 * Turns a versionRec text into a number and compares versions against band limits with a small
 * tolerance, so that parsed texts and literal constants compare equal.
 */
#include "importers/IGB2BVersion.h"

#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Math.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

double ParseIGB2BVersion(const QString& AText)
{
  QString text = AText.trimmed();
  const auto other = std::find_if(text.cbegin(), text.cend(),
                                  [](QChar AChar) { return (AChar < QLatin1Char('0') || AChar > QLatin1Char('9')) && AChar != QLatin1Char('.'); });
  // A leading character that is neither a digit nor "." leaves nothing, so "v5.3" parses as 0.
  text.truncate(other - text.cbegin());
  const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (pieces.size() >= 2)
    return XMLStrToFloat(pieces.at(0) + QLatin1Char('.') + pieces.at(1));
  return pieces.isEmpty() ? 0.0 : pieces.at(0).toDouble();
}

int CompareIGB2BVersion(double AVersion, double ALimit)
{
  const double tolerance = std::max(1E-16, 1E-16 * std::min(std::fabs(AVersion), std::fabs(ALimit)));
  if (SameValue(AVersion, ALimit, tolerance))
    return 0;
  return AVersion < ALimit ? -1 : 1;
}
