/*
 * Saves, lists and loads import maps through ImportMapStore against the fixture's database,
 * checking the Maps and MapFields tables directly. Loading matches fields by position, so column
 * counts must agree while source names may differ. Refused saves and loads leave the stored tables
 * and the target map unchanged.
 */
#include "importfixture.h"
#include "transfer/importmapstore.h"

using namespace vellora;

namespace {

class ImportMapStoreTest : public test::ImportTest {
protected:
    // Turns Latin-1 names into a map with no targets set.
    static ImportMap mapOf(std::initializer_list<const char*> names)
    {
        QStringList list;
        for (const char* n : names)
            list.append(QString::fromLatin1(n));
        return ImportMap::fromNames(list);
    }
};

TEST_F(ImportMapStoreTest, SavesEveryRowAndLoadsByPosition)
{
    ImportMapStore store(m_db);
    ImportMap map = mapOf({"Company", "Unused", "Amount"});
    map.setTarget(0, QStringLiteral("CompanyName"));
    map.setTarget(2, QStringLiteral("Amount"));
    // Apostrophes in the name check that it is stored and found back unchanged.
    const QString name = QStringLiteral("O'Brien's bank");
    ASSERT_EQ(store.save(name, map), ImportMapStore::Saved::Done);
    EXPECT_EQ(store.names(), QStringList{name});
    EXPECT_EQ(store.fields(name), map.rows());
    const QVariant mapId = m_db.scalar(QStringLiteral("select MapID from Maps"));
    // Every source column gets a MapFields row, the unassigned one included.
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from MapFields where MapID = ?"), {mapId}).toInt(), 3);

    // Another file with the same number of columns takes the map whatever its names.
    ImportMap other = mapOf({"x", "y", "z"});
    ASSERT_EQ(store.load(name, other), ImportMapStore::Loaded::Done);
    EXPECT_EQ(other.targets(), QStringList({QStringLiteral("CompanyName"), QString(), QStringLiteral("Amount")}));
    // The loaded map keeps its own column names and takes only the targets.
    EXPECT_EQ(other.rows()[0].name, QStringLiteral("x"));
}

TEST_F(ImportMapStoreTest, RefusalsLeaveTablesAndGridAsTheyWere)
{
    ImportMapStore store(m_db);
    const ImportMap unassigned = mapOf({"a", "b", "c", "d", "e"});
    ASSERT_EQ(store.save(QStringLiteral("five"), unassigned), ImportMapStore::Saved::Done);
    EXPECT_EQ(store.fields(QStringLiteral("five")).size(), 5);
    // Names are compared without case, so FIVE clashes with five.
    EXPECT_EQ(store.save(QStringLiteral("FIVE"), unassigned), ImportMapStore::Saved::NameTaken);
    EXPECT_EQ(store.save(QString(), unassigned), ImportMapStore::Saved::NameRequired);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from Maps")).toInt(), 1);

    ImportMap six = mapOf({"a", "b", "c", "d", "e", "f"});
    six.setTarget(0, QStringLiteral("Payee"));
    // A five-field map does not fit six columns, and the existing Payee target stays.
    EXPECT_EQ(store.load(QStringLiteral("five"), six), ImportMapStore::Loaded::Mismatch);
    EXPECT_EQ(six.rows()[0].dbColumn, QStringLiteral("Payee"));
    m_db.execute(QStringLiteral("insert into Maps (MapName) values ('empty')"));
    // A map with no field rows is treated as a mismatch too.
    EXPECT_EQ(store.load(QStringLiteral("empty"), six), ImportMapStore::Loaded::Mismatch);
    EXPECT_EQ(store.load(QString(), six), ImportMapStore::Loaded::NoName);

    EXPECT_EQ(ImportMapStore::message(ImportMapStore::Loaded::Mismatch),
              QStringLiteral("The import file and the mapping you selected does not match."));
    EXPECT_EQ(ImportMapStore::message(ImportMapStore::Saved::NameTaken),
              QStringLiteral("Map name already exists, please choose a different one."));
}

} // namespace
