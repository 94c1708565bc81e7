// The corpus under tests/data/script/oracle: each program's Run answers what Free Pascal printed for it
// (expected.txt under English conventions, expected-de.txt under German ones; written by
// oracle/fpc-expected.sh).

#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// NWM_TEST_DATA_DIR is a string literal joined to the suffix at compile time; each subdirectory
// below it is one topic.
const QString kCorpus = QStringLiteral(NWM_TEST_DATA_DIR "/script/oracle");

// Splits each line at its first ": ", so outputs may hold more colons; lines without one or
// starting with it are skipped, a later line with the same name replaces the earlier one, and a
// file that can't be opened gives an empty map.
QMap<QString, QString> ReadExpected(const QString& path)
{
    QMap<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            out.insert(line.left(colon), line.mid(colon + 2));
    }
    return out;
}

// Turns every ending of a run into one comparable line: compile errors and script errors with
// their positions, other Exception types with their class name, otherwise Run's result through
// VarToStr; exceptions of any other kind reach gtest.
QString RunProgram(const QString& text, const TFormatSettings& fmt)
{
    TfsScript s;
    s.SetFormatSettings(fmt);
    s.Lines = text.split('\n');
    if (!s.Compile())
        return QString("compile %1: %2").arg(s.ErrorPos(), s.ErrorMsg());
    try {
        return VarToStr(s.CallFunction("Run"));
    } catch (const EfsScriptError& e) {
        return QString("error %1: %2").arg(e.ErrorPos(), e.Message());
    } catch (const Exception& e) {
        return QString("%1: %2").arg(e.ClassName(), e.Message());
    }
}

class OracleCorpus : public testing::TestWithParam<QString> {};

TEST_P(OracleCorpus, AnswersWhatFreePascalPrinted)
{
    const QDir dir(kCorpus + "/" + GetParam());
    const struct {
        const char* file;
        TFormatSettings fmt;
    } settings[] = {{"expected.txt", TFormatSettings::English()}, {"expected-de.txt", TFormatSettings::German()}};
    const QStringList programs = dir.entryList({"*.pas"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(programs.isEmpty());
    // Every program runs once under each settings and is compared with the line of its name in
    // that settings' file.
    for (const auto& s : settings) {
        const QMap<QString, QString> expected = ReadExpected(dir.filePath(s.file));
        for (const QString& file : programs) {
            // chopped(4) drops ".pas", so "loops.pas" is looked up as "loops".
            const QString name = file.chopped(4);
            QFile f(dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ASSERT_TRUE(expected.contains(name)) << s.file << " lacks " << name.toStdString();
            EXPECT_EQ(RunProgram(QString::fromUtf8(f.readAll()), s.fmt).toStdString(),
                      expected.value(name).toStdString())
                << GetParam().toStdString() << "/" << file.toStdString() << " (" << s.file << ")";
        }
    }
}

QStringList Topics() { return QDir(kCorpus).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

INSTANTIATE_TEST_SUITE_P(Topics, OracleCorpus, testing::ValuesIn(Topics()),
                         [](const testing::TestParamInfo<QString>& i) { return i.param.toStdString(); });

} // namespace
