#pragma once
// The version of an IGB2B file ("versionRec") as a number, and its comparison with the band limits.
#include <QString>

// Digits and "." only: the first two "."-separated pieces as a decimal ("5.3.2" is 5.3), one piece as an
// integer, none as 0. Other text is read up to its first character that is neither ("5.3b" is 5.3).
double ParseIGB2BVersion(const QString& AText);

// -1, 0 or 1. Two versions are equal when they differ by at most the larger of 1E-16 and 1E-16 times the
// smaller magnitude, so a version read from "5.2" equals the constant 5.2.
int CompareIGB2BVersion(double AVersion, double ALimit);
