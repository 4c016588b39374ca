#include "common/inifile.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora;

namespace {

QString writeIni(const QTemporaryDir& dir, const QByteArray& content, const QString& name = QStringLiteral("vl.ini"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

struct IniCase {
    const char* name;
    QByteArray content;
    const char* key;
    const char* expected;
};

class ReadIniValueTest : public testing::TestWithParam<IniCase> {};

TEST_P(ReadIniValueTest, ReadsTheFirstMatchingLineUntrimmed)
{
    QTemporaryDir dir;
    const IniCase& c = GetParam();
    const QString path = writeIni(dir, c.content);
    EXPECT_EQ(ReadIniValue(path, QString::fromLatin1(c.key), QStringLiteral("DEFAULT")), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadIniValueTest,
                         testing::Values(IniCase{"NameInOtherCase", "DBNAME:Other.mdb\n", "dbName", "Other.mdb"},
                                         IniCase{"LeadingBlankKept", "dbName: X.mdb\n", "dbName", " X.mdb"},
                                         IniCase{"ColonFirstIgnored", ":dbName:x\n", "dbName", "DEFAULT"},
                                         IniCase{"ShortLineIgnored", "ab\ndbVer:VL1\n", "dbVer", "VL1"},
                                         IniCase{"TwoCharLineIsNoKey", "a:\n", "a", "DEFAULT"},
                                         IniCase{"NoColonIgnored", "dbName Other\n", "dbName", "DEFAULT"},
                                         IniCase{"FurtherColonsKept", "HelpURL:http://host:8080/x\n", "HelpURL",
                                                 "http://host:8080/x"},
                                         IniCase{"FirstMatchWins", "dbName:A.mdb\ndbName:B.mdb\n", "dbName", "A.mdb"},
                                         IniCase{"CrLfLines", "dbVer:VL9\r\ndbName:C.mdb\r\n", "dbName", "C.mdb"},
                                         IniCase{"TrailingBlankKept", "dbName:D.mdb  \n", "dbName", "D.mdb  "},
                                         IniCase{"EmptyValue", "dbName:\n", "dbName", ""},
                                         IniCase{"NoMatch", "other:1\n", "dbName", "DEFAULT"},
                                         IniCase{"NoFinalNewline", "dbName:E.mdb", "dbName", "E.mdb"}),
                         [](const testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

TEST(ReadIniValue, MissingFileOrOtherCaseNameGivesDefault)
{
    QTemporaryDir dir;
    EXPECT_EQ(
        ReadIniValue(dir.filePath(QStringLiteral("vl.ini")), QStringLiteral("dbName"), QStringLiteral("VL50.mdb")),
        QStringLiteral("VL50.mdb"));
    writeIni(dir, "dbName:X.mdb\n", QStringLiteral("VL.INI"));
    EXPECT_EQ(
        ReadIniValue(dir.filePath(QStringLiteral("vl.ini")), QStringLiteral("dbName"), QStringLiteral("VL50.mdb")),
        QStringLiteral("VL50.mdb"));
    EXPECT_EQ(
        ReadIniValue(dir.filePath(QStringLiteral("VL.INI")), QStringLiteral("dbName"), QStringLiteral("VL50.mdb")),
        QStringLiteral("X.mdb"));
}

} // namespace
