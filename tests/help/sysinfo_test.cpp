#include "common/machinestore.h"
#include "help/launcher.h"
#include "help/sysinfo.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace vellora;

namespace {

class RecordingLauncher final : public Launcher {
public:
    QStringList started;
    QList<QUrl> opened;
    bool starts = true;
    bool startProgram(const QString& program) override
    {
        started << program;
        return starts;
    }
    bool openExternal(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

MachineStore::Value text(const QString& t)
{
    return {MachineStore::Type::String, t, 0};
}

// A fresh program with a launcher that only records what it is asked to start.
struct SysInfoTest {
    SysInfoTest() { setLauncher(&m_launcher); }
    ~SysInfoTest() { setLauncher(nullptr); }

    void store(const char* key, const char* name, const MachineStore::Value& value)
    {
        MachineStore(m_env.places().machineStoreFile)
            .setValue(MachineStore::Root::LocalMachine, QLatin1String(key), QLatin1String(name), value);
    }
    QString unavailableShown() { return m_env.prompter().shown().isEmpty() ? QString() : m_env.prompter().last().text; }

    test::TestEnv m_env;
    RecordingLauncher m_launcher;
};

const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

TEST(SysInfo, TheConfiguredProgramIsStartedWithoutAMessage)
{
    SysInfoTest t;
    t.store(kSysInfoKey, kSysInfoValue, text(QStringLiteral("/opt/tools/sysinfo")));
    // The first lookup wins even when the second one also names a folder.
    t.store(kSysInfoLocationKey, kSysInfoLocationValue, text(t.m_env.root()));
    StartSysInfo(t.m_env.prompter());
    EXPECT_EQ(t.m_launcher.started, QStringList{QStringLiteral("/opt/tools/sysinfo")});
    EXPECT_TRUE(t.m_env.prompter().shown().isEmpty());
}

TEST(SysInfo, TheSecondLookupStartsTheToolFoundInItsFolder)
{
    SysInfoTest t;
    const QString folder = t.m_env.file(QStringLiteral("tools"));
    QDir().mkpath(folder);
    QFile tool(folder + u'/' + QLatin1String(kSysInfoProgram));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    t.store(kSysInfoLocationKey, kSysInfoLocationValue, text(folder));
    StartSysInfo(t.m_env.prompter());
    EXPECT_EQ(t.m_launcher.started, QStringList{folder + u'/' + QLatin1String(kSysInfoProgram)});
    EXPECT_TRUE(t.m_env.prompter().shown().isEmpty());
}

TEST(SysInfo, NothingToStartSaysItIsUnavailable)
{
    struct Case {
        const char* name;
        std::function<void(SysInfoTest&)> arrange;
    };
    const Case cases[] = {
        {"no store at all", [](SysInfoTest&) {}},
        {"a folder without the tool",
         [](SysInfoTest& t) { t.store(kSysInfoLocationKey, kSysInfoLocationValue, text(t.m_env.root())); }},
        {"an empty folder name",
         [](SysInfoTest& t) { t.store(kSysInfoLocationKey, kSysInfoLocationValue, text(QString())); }},
        {"a program that will not start",
         [](SysInfoTest& t) {
             t.store(kSysInfoKey, kSysInfoValue, text(QStringLiteral("/nowhere/sysinfo")));
             t.m_launcher.starts = false;
         }},
    };
    for (const Case& c : cases) {
        SysInfoTest fresh;
        c.arrange(fresh);
        StartSysInfo(fresh.m_env.prompter());
        EXPECT_EQ(fresh.unavailableShown(), kUnavailable) << c.name;
        EXPECT_EQ(fresh.m_env.prompter().last().buttons, Buttons::Ok) << c.name;
        EXPECT_EQ(fresh.m_launcher.started.size(), c.name == std::string("a program that will not start") ? 1 : 0)
            << c.name;
    }
}

TEST(SysInfo, GetKeyValueReadsTextNumbersAndOtherKinds)
{
    SysInfoTest t;
    const char* key = "SOFTWARE\\KVX\\Test";
    t.store(key, "Text", text(QStringLiteral("/usr/bin/tool") + QChar(u'\0') + QStringLiteral("rest")));
    t.store(key, "Number", {MachineStore::Type::DWord, {}, 0x0102});
    t.store(key, "Binary", {MachineStore::Type::Other, QStringLiteral("hex:01,02"), 0});
    const auto root = MachineStore::Root::LocalMachine;
    QString value = QStringLiteral("stale");
    EXPECT_TRUE(GetKeyValue(root, QLatin1String(key), QStringLiteral("text"), value));
    EXPECT_EQ(value, QStringLiteral("/usr/bin/tool")); // cut at the first zero character
    EXPECT_TRUE(GetKeyValue(root, QLatin1String(key), QStringLiteral("Number"), value));
    EXPECT_EQ(value, QStringLiteral("258"));
    EXPECT_TRUE(GetKeyValue(root, QLatin1String(key), QStringLiteral("Binary"), value));
    EXPECT_EQ(value, QString());
    value = QStringLiteral("stale");
    EXPECT_FALSE(GetKeyValue(root, QLatin1String(key), QStringLiteral("Missing"), value));
    EXPECT_EQ(value, QString());
    EXPECT_FALSE(GetKeyValue(MachineStore::Root::CurrentUser, QLatin1String(key), QStringLiteral("Text"), value));
}

} // namespace
