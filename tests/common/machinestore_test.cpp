#include "common/machinestore.h"
#include "common/places.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora;

namespace {

class MachineStoreTest : public testing::Test {
protected:
    void SetUp() override { setPlaces(Places::under(m_dir.path())); }
    MachineStore store() const { return MachineStore(places().machineStoreFile); }
    QTemporaryDir m_dir;
};

const QString kKey = QStringLiteral("SOFTWARE\\KVX\\Vellora");

TEST_F(MachineStoreTest, MissingKeyOrValueGivesDefault)
{
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("fdbPath"), QStringLiteral("Unset")), QStringLiteral("Unset"));
    store().createKey(MachineStore::Root::LocalMachine, kKey);
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("fdbPath"), QStringLiteral("Unset")), QStringLiteral("Unset"));
}

// The first run has no store at all: the first write makes the folder, the file and the key.
TEST_F(MachineStoreTest, WritingCreatesTheKeyTheFileAndItsFolder)
{
    Places p = places();
    p.machineStoreFile = m_dir.filePath(QStringLiteral("new/folder/machine.reg"));
    setPlaces(p);
    ASSERT_FALSE(QFile::exists(p.machineStoreFile));
    SetRegistryValue(QStringLiteral("HKLM"), kKey, QStringLiteral("fdbPath"), QStringLiteral("/x/VL50.mdb"));
    EXPECT_TRUE(QFile::exists(p.machineStoreFile));
    EXPECT_TRUE(store().keyExists(MachineStore::Root::LocalMachine, kKey));
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("fdbPath"), QStringLiteral("Unset")),
              QStringLiteral("/x/VL50.mdb"));
    // A second value joins the same key instead of making another.
    SetRegistryValue(QStringLiteral("HKLM"), kKey, QStringLiteral("lastBackup"), QStringLiteral("b"));
    QFile f(p.machineStoreFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVX\\Vellora]"), 1);
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("fdbPath"), {}), QStringLiteral("/x/VL50.mdb"));
}

TEST_F(MachineStoreTest, WrittenStringReadsBackExactly)
{
    const QString awkward = QStringLiteral("/data/\"quoted\" \\ back/VL50.mdb");
    SetRegistryValue(QStringLiteral("hklm"), kKey, QStringLiteral("fdbPath"), awkward);
    EXPECT_EQ(GetRegistryString(QStringLiteral("software\\kvx\\VELLORA"), QStringLiteral("FDBPATH"), {}), awkward);
    SetRegistryValue(QStringLiteral("HKLM"), kKey, QStringLiteral("fdbPath"), QStringLiteral("unset"));
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("fdbPath"), {}), QStringLiteral("unset"));
}

TEST_F(MachineStoreTest, RootNamesSelectTheirRootAndOthersWriteNothing)
{
    SetRegistryValue(QStringLiteral("HKCU"), kKey, QStringLiteral("v"), QStringLiteral("user"));
    SetRegistryValue(QStringLiteral("hkus"), kKey, QStringLiteral("v"), QStringLiteral("users"));
    SetRegistryValue(QStringLiteral("HKXX"), kKey, QStringLiteral("v"), QStringLiteral("nowhere"));
    EXPECT_EQ(store().read(MachineStore::Root::CurrentUser, kKey, QStringLiteral("v"))->text, QStringLiteral("user"));
    EXPECT_EQ(store().read(MachineStore::Root::Users, kKey, QStringLiteral("v"))->text, QStringLiteral("users"));
    EXPECT_FALSE(store().read(MachineStore::Root::ClassesRoot, kKey, QStringLiteral("v")).has_value());
    // GetRegistryString reads the local-machine root only.
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("v"), QStringLiteral("none")), QStringLiteral("none"));
}

TEST_F(MachineStoreTest, NumberReadsAsDecimalOtherTypesAsDefault)
{
    QFile f(places().machineStoreFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVX\\Vellora]\n\"Count\"=dword:0000002a\n\"Blob\"=hex:01,02\n");
    f.close();
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("Count"), {}), QStringLiteral("42"));
    EXPECT_EQ(GetRegistryString(kKey, QStringLiteral("Blob"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

} // namespace
