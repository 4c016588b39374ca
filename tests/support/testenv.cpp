#include "testenv.h"

#include "common/appcontext.h"
#include "common/passwordhash.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/dberror.h"
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellora::test {

namespace {

// The database every test copies: the run's master (made once by the test driver) when there is one,
// else one made here for this process.
QString masterDatabase()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString runMaster = qEnvironmentVariable("VELLORA_TEST_MASTER");
        if (!runMaster.isEmpty() && QFileInfo::exists(runMaster))
            return runMaster;
        return makeMasterDatabase(dir.path());
    }();
    return path;
}

} // namespace

QString makeMasterDatabase(const QString& folder)
{
    const QDir dir(folder);
    const QString path = dir.filePath(QStringLiteral("master.mdb"));
    QDir().mkpath(folder);
    QFile::remove(path);
    NewDatabaseOptions options;
    options.databasePassword = TestEnv::password();
    options.adminPassword = QStringLiteral("admin-pass");
    options.templateDir = dir.filePath(QStringLiteral("templates"));
    // Every test starts from a copy; the sign-in and password tests make their own hashes at full cost.
    options.hashCost = PasswordHash::Cost::Minimal;
    Schema::createDatabase(path, options);
    return path;
}

QString templateWithClearBandItem(const TestEnv& env, const QString& source, const QString& name)
{
    QFile shipped(source);
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    QByteArray json = shipped.readAll();
    json.replace(R"({"micr": "MICR"})",
                 R"({"micr": "MICR"}, {"text": "{Memo}", "x": 0.4, "y": 3.05, "width": 3, "name": "low memo"})");
    const QString path = env.file(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(json) != json.size())
        return {};
    return path;
}

int engineErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

void insertDraft(Connection& db, qint64 checkId, QVariantMap defaults, const QVariantMap& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        defaults.insert(it.key(), it.value());
    QStringList names{QStringLiteral("CheckID")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{checkId};
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    db.execute(QStringLiteral("INSERT INTO Checks (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')), values);
}

TestEnv::TestEnv() : m_clock(QDateTime(QDate(2026, 1, 31), QTime(10, 30, 0)))
{
    // Every case starts on a fresh program: no database chosen, nobody signed in, default settings.
    AppContext::current().reset();
    m_places = Places::under(m_dir.path());
    setPlaces(m_places);
    setPrompter(&m_prompter);
    setClock(&m_clock);
    setSleeper(&m_sleeper);
    setDatabasePassword(password());
}

TestEnv::~TestEnv()
{
    if (m_db.isOpen())
        m_db.close();
    startup().connectionString.clear();
    setClock(nullptr);
    setSleeper(nullptr);
    setPrompter(nullptr);
}

QString TestEnv::createDatabase(const QString& name)
{
    const QString path = file(name);
    QFile::remove(path);
    QFile::copy(masterDatabase(), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (m_db.isOpen())
        m_db.close();
    startup().connectionString = ConnectionString::forPath(path);
    return path;
}

Connection& TestEnv::db()
{
    if (!m_db.isOpen() && !startup().connectionString.isEmpty())
        m_db.open(startup().connectionString);
    return m_db;
}

} // namespace vellora::test
