#include "data/schema.h"

#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/maintenance.h"
#include "data/session.h"
#include "data/statement.h"
#include "data/transaction.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <unistd.h>

namespace vellora {

namespace {

struct Column {
    const char* name;
    const char* type;
};

// An amount is kept as a whole number of ten-thousandths. The column takes no affinity (BLOB), so a
// double or a text written into it stays what it was and the normalizing trigger reads it as dollars;
// a whole number is already ten-thousandths.
#define kMoneyType "MONEY BLOB DEFAULT 0"

// Text compares without regard to case, as operators expect of names.
#define VL_TEXT(n) "TEXT(" #n ") COLLATE NOCASE"

const Column kChecks[] = {
    {"CheckID", "INTEGER PRIMARY KEY"},
    {"CompanyName", VL_TEXT(100)},
    {"ContactName", VL_TEXT(50)},
    {"Address", VL_TEXT(50)},
    {"Address2", VL_TEXT(50)},
    {"City", VL_TEXT(30)},
    {"State", VL_TEXT(3)},
    {"PostalCode", VL_TEXT(10)},
    {"Phone", VL_TEXT(50)},
    {"EMail", VL_TEXT(50)},
    {"Payee", VL_TEXT(100)},
    {"Amount", kMoneyType},
    {"CheckNumber", "INTEGER DEFAULT 0"},
    {"Date", "DATETIME"},
    {"Memo", VL_TEXT(50)},
    {"Notes", "LONGTEXT COLLATE NOCASE"},
    {"DeliveryStatus", VL_TEXT(30)},
    {"DeliveryDate", "DATETIME"},
    {"PrintOnCheck", VL_TEXT(50)},
    {"SigReq", VL_TEXT(20)},
    {"Format", "SMALLINT DEFAULT 0"},
    {"RoutingNumber", VL_TEXT(20)},
    {"AccountNumber", VL_TEXT(20)},
    {"CustomRouting", VL_TEXT(50)},
    {"CreditCardNumber", VL_TEXT(20)},
    {"ExpirationDate", VL_TEXT(8)},
    {"FractionCode", VL_TEXT(20)},
    {"BankName", VL_TEXT(100)},
    {"BankCity", VL_TEXT(30)},
    {"BankState", VL_TEXT(2)},
    {"User1", VL_TEXT(150)},
    {"User2", VL_TEXT(150)},
    {"ReIssue", "SMALLINT DEFAULT 0"},
    {"ReIssueDay", "SMALLINT"},
    {"Printed", "YESNO DEFAULT 0"},
    {"EnteredBy", VL_TEXT(20)},
    {"DateEntered", "DATETIME"},
    {"ModifiedBy", VL_TEXT(20)},
    {"DateModified", "DATETIME"},
};

// The print job's own columns of TChecks, after the copied ones.
const Column kPrintColumns[] = {
    {"numamnt", "LONGTEXT"}, {"CheckName", "LONGTEXT"},       {"MICR", "LONGTEXT"},
    {"SigLine", "LONGTEXT"}, {"BankCS", "LONGTEXT"},          {"SigColor", "INTEGER"},
    {"ChkColor", "INTEGER"}, {"DataSect", "YESNO DEFAULT 0"}, {"JobID", "TEXT"},
};

const char* const kFlags[] = {
    "FileImport",
    "FileExport",
    "FileOptions",
    "FileUsers",
    "FileLogs",
    "PrintBlank",
    "PrintCheck",
    "PrintInvoice",
    "PrintRegister",
    "CheckNew",
    "CheckDuplicate",
    "CheckReissue",
    "CheckSave",
    "CheckDelete",
    "CustCompany",
    "CustContact",
    "CustAdd",
    "CustAdd2",
    "CustCity",
    "CustState",
    "CustZip",
    "CustPhone",
    "CustEmail",
    "DraftDate",
    "DraftCheckNum",
    "DraftAmt",
    "DraftPayee",
    "DraftMemo",
    "DraftDeliveryStatus",
    "DraftDeliveryDate",
    "DraftPrintOnCheck",
    "TransactRouting",
    "TransactAcctNum",
    "TransactCustomCheck",
    "TransactCCNum",
    "TransactCCExpDate",
    "TransactSignature",
    "BankFraction",
    "BankName",
    "BankCity",
    "BankState",
};

const Column kSystem[] = {
    {"dbVersion", "TEXT(20)"},
    {"UserName", VL_TEXT(50)},
    {"Password", "TEXT"},
    {"DUSN", VL_TEXT(50)},
    {"DEPwd", "TEXT"},
    {"SigFontBold", "YESNO DEFAULT 0"},
    {"SigFontItalic", "YESNO DEFAULT 0"},
    {"SigFontName", "TEXT(64)"},
    {"SigFontSize", "REAL"},
    {"SigColor", "INTEGER"},
    {"DefaultAcctNum", "TEXT(20)"},
    {"MICRFont", "TEXT(64)"},
    {"MICRSize", "REAL"},
    {"DefaultPayee", "TEXT(100)"},
    {"ReportFontBold", "YESNO DEFAULT 0"},
    {"ReportFontItalic", "YESNO DEFAULT 0"},
    {"ReportFontName", "TEXT(64)"},
    {"ReportFontSize", "REAL"},
    {"ReportFontColor", "INTEGER"},
    {"DefaultRoutingNum", "TEXT(20)"},
    {"User1Label", "TEXT(50)"},
    {"User2Label", "TEXT(50)"},
    {"BatchCheckFile", "TEXT(255)"},
    {"SingleCheckFile", "TEXT(255)"},
    {"UseAccountDefaults", "YESNO DEFAULT 0"},
};

#undef VL_TEXT
#undef kMoneyType

QString q(const char* name)
{
    return u'"' + QString::fromLatin1(name) + u'"';
}

template <size_t N> QString columnList(const Column (&columns)[N], bool checkIdKey)
{
    QStringList parts;
    for (const Column& c : columns) {
        QString type = QString::fromLatin1(c.type);
        if (!checkIdKey && type == QLatin1String("INTEGER PRIMARY KEY"))
            type = QStringLiteral("INTEGER");
        parts.append(q(c.name) + u' ' + type);
    }
    return parts.join(QLatin1String(",\n  "));
}

// Yes/no columns hold -1 or 0 and money whole ten-thousandths, whatever a statement writes ("set LoggedIn =
// 1", flags bound as "1"/"0", an amount bound as a double or written as text, which count as dollars).
QString normalizeTriggers(const QString& table, const QStringList& yesNo, const QStringList& money)
{
    QStringList conditions;
    QStringList sets;
    for (const QString& c : yesNo) {
        conditions.append(QStringLiteral("NEW.\"%1\" NOT IN (0, -1)").arg(c));
        sets.append(QStringLiteral("\"%1\" = CASE WHEN \"%1\" IS NULL THEN NULL WHEN upper(\"%1\") IN ('FALSE', "
                                   "'NO', 'OFF', '') OR \"%1\" = 0 THEN 0 ELSE -1 END")
                        .arg(c));
    }
    for (const QString& c : money) {
        conditions.append(QStringLiteral("typeof(NEW.\"%1\") IN ('real', 'text', 'blob')").arg(c));
        sets.append(QStringLiteral("\"%1\" = CASE WHEN typeof(\"%1\") IN ('real', 'text', 'blob') THEN "
                                   "vl_units(\"%1\") ELSE \"%1\" END")
                        .arg(c));
    }
    const QString when = conditions.join(QLatin1String(" OR "));
    const QString body = QStringLiteral("UPDATE \"%1\" SET %2 WHERE rowid = NEW.rowid;").arg(table, sets.join(", "));
    return QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON \"%2\" WHEN %3 BEGIN %4 END;\n"
                          "CREATE TRIGGER \"%2_normalize_update\" AFTER UPDATE ON \"%2\" WHEN %3 BEGIN %4 END;\n")
        .arg(Schema::normalizeInsertTrigger(table), table, when, body);
}

// The columns operators search by beginning (F3, Search, select by) get an index in the text order
// the program compares in, so a prefix search reads a range instead of every draft.
const char* const kSearchIndexes[] = {"CompanyName", "ContactName", "Payee"};

QString searchIndexScript()
{
    QString s;
    for (const char* column : kSearchIndexes)
        s += QStringLiteral("CREATE INDEX IF NOT EXISTS \"Checks_%1\" ON \"Checks\" (\"%1\" COLLATE NOCASE);\n")
                 .arg(QString::fromLatin1(column));
    return s;
}

// Which import run made which draft, so that a run can be taken back whole. Kept beside the drafts rather
// than in them, as the drafts' columns are copied to the deleted and print tables and offered for export.
// A deleted draft leaves its run, so its number, when given again, belongs to no run.
// The print job's scratch table. Each job's rows carry the job's id and are read by it, so that the jobs
// of several accounts run side by side without one emptying or locking the other's.
QString printTableScript()
{
    // The padded draft number ("0007") survives only as text.
    QString tchecks = columnList(kChecks, false);
    tchecks.replace(QLatin1String("\"CheckNumber\" INTEGER DEFAULT 0"), QLatin1String("\"CheckNumber\" TEXT(20)"));
    return QStringLiteral("CREATE TABLE \"TChecks\" (\n  ") + tchecks + QStringLiteral(",\n  ") +
           columnList(kPrintColumns, false) + QStringLiteral("\n);\n") +
           QStringLiteral("CREATE INDEX \"TChecks_JobID\" ON \"TChecks\" (\"JobID\");\n") +
           normalizeTriggers(QStringLiteral("TChecks"), {QStringLiteral("Printed"), QStringLiteral("DataSect")},
                             {QStringLiteral("Amount")});
}

QString importRunScript()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"ImportRuns\" (\n  \"RunID\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  \"UserID\" INTEGER,\n  \"RunDate\" DATETIME,\n  \"FileName\" TEXT,\n  \"UndoneDate\" DATETIME\n);\n"
        "CREATE TABLE IF NOT EXISTS \"ImportedDrafts\" (\n  \"CheckID\" INTEGER PRIMARY KEY,\n"
        "  \"RunID\" INTEGER NOT NULL,\n  \"Printed\" YESNO DEFAULT 0\n);\n"
        "CREATE INDEX IF NOT EXISTS \"ImportedDrafts_RunID\" ON \"ImportedDrafts\" (\"RunID\");\n"
        "CREATE TRIGGER IF NOT EXISTS \"Checks_leave_import_run\" AFTER DELETE ON \"Checks\" BEGIN "
        "DELETE FROM \"ImportedDrafts\" WHERE \"CheckID\" = OLD.\"CheckID\"; END;\n");
}

// A table with the drafts' columns, and its normalizing triggers.
QString draftTableScript(const QString& table)
{
    return QStringLiteral("CREATE TABLE \"%1\" (\n  ").arg(table) + columnList(kChecks, true) +
           QStringLiteral("\n);\n") + normalizeTriggers(table, {QStringLiteral("Printed")}, {QStringLiteral("Amount")});
}

QString createScript()
{
    QString s;
    s += draftTableScript(QStringLiteral("Checks"));
    s += draftTableScript(QStringLiteral("Checks_Deleted"));
    s += printTableScript();

    QStringList users{QStringLiteral("\"UserID\" INTEGER PRIMARY KEY AUTOINCREMENT"),
                      QStringLiteral("\"UserName\" TEXT(50) COLLATE NOCASE"), QStringLiteral("\"Password\" TEXT"),
                      QStringLiteral("\"Deleted\" YESNO DEFAULT 0"), QStringLiteral("\"LoggedIn\" YESNO DEFAULT 0")};
    QStringList yesNoUsers{QStringLiteral("Deleted"), QStringLiteral("LoggedIn")};
    for (const char* f : kFlags) {
        users.append(q(f) + QStringLiteral(" YESNO DEFAULT 0"));
        yesNoUsers.append(QString::fromLatin1(f));
    }
    s += QStringLiteral("CREATE TABLE \"Users\" (\n  ") + users.join(QLatin1String(",\n  ")) + QStringLiteral("\n);\n");

    s += QStringLiteral("CREATE TABLE \"UserLogs\" (\n  \"UserID\" INTEGER,\n  \"LogAction\" TEXT(20) COLLATE NOCASE,\n"
                        "  \"CheckID\" INTEGER,\n  \"LogDate\" DATETIME DEFAULT (datetime('now', 'localtime'))\n);\n");
    s += QStringLiteral("CREATE INDEX \"UserLogs_LogDate\" ON \"UserLogs\" (\"LogDate\");\n");
    s += searchIndexScript();
    s += importRunScript();
    s += QStringLiteral("CREATE VIEW \"UserLogs_Query\" AS SELECT UserLogs.LogDate AS LogDate, Users.UserName AS "
                        "UserName, UserLogs.LogAction AS LogAction, UserLogs.CheckID AS CheckID, UserLogs.UserID AS "
                        "UserID FROM UserLogs LEFT JOIN Users ON Users.UserID = UserLogs.UserID;\n");
    s += QStringLiteral("CREATE TABLE \"Maps\" (\n  \"MapID\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                        "  \"MapName\" TEXT(50) COLLATE NOCASE\n);\n");
    s += QStringLiteral("CREATE TABLE \"MapFields\" (\n  \"MapID\" INTEGER,\n  \"ColNum\" INTEGER,\n"
                        "  \"ImportCol\" TEXT(255) COLLATE NOCASE,\n  \"DBCol\" TEXT(64) COLLATE NOCASE\n);\n");
    s += QStringLiteral("CREATE TABLE \"System\" (\n  ") + columnList(kSystem, true) + QStringLiteral("\n);\n");

    s += normalizeTriggers(QStringLiteral("Users"), yesNoUsers, {});
    s += normalizeTriggers(QStringLiteral("System"),
                           {QStringLiteral("SigFontBold"), QStringLiteral("SigFontItalic"),
                            QStringLiteral("ReportFontBold"), QStringLiteral("ReportFontItalic"),
                            QStringLiteral("UseAccountDefaults")},
                           {});
    return s;
}

// Files of schema 4 and before kept amounts as doubles of dollars. Each table with an amount is built
// again in the whole-number layout and its rows copied over, every amount as a double, which the new
// table's trigger turns into ten-thousandths by the one rule amounts are read by. The table is renamed
// rather than altered in place, as adding or changing a column is refused to the program's statements,
// and its indexes and triggers are made again from their own statements.
void storeAmountsWhole(Connection& c)
{
    const QStringList draftColumns = Schema::checksColumns();
    QStringList printColumns = draftColumns;
    for (const Column& column : kPrintColumns)
        printColumns.append(QString::fromLatin1(column.name));
    struct Rebuilt {
        QString table;
        QStringList columns;
        QString create;
        QStringList dropFirst; // what goes with the old table and is made again afterwards
        QString after;
    };
    const QList<Rebuilt> tables{
        {QStringLiteral("Checks"),
         draftColumns,
         draftTableScript(QStringLiteral("Checks")),
         {QStringLiteral("DROP TRIGGER IF EXISTS \"Checks_leave_import_run\""),
          QStringLiteral("DROP INDEX IF EXISTS \"Checks_CompanyName\""),
          QStringLiteral("DROP INDEX IF EXISTS \"Checks_ContactName\""),
          QStringLiteral("DROP INDEX IF EXISTS \"Checks_Payee\"")},
         searchIndexScript() + importRunScript()},
        {QStringLiteral("Checks_Deleted"), draftColumns, draftTableScript(QStringLiteral("Checks_Deleted")), {}, {}},
        {QStringLiteral("TChecks"),
         printColumns,
         printTableScript(),
         {QStringLiteral("DROP INDEX IF EXISTS \"TChecks_JobID\"")},
         {}},
    };
    for (const Rebuilt& t : tables) {
        const QString old = t.table + QLatin1String("_dollars");
        QString script;
        for (const QString& drop : t.dropFirst)
            script += drop + QLatin1String(";\n");
        script += QStringLiteral("DROP TRIGGER IF EXISTS \"%1\";\n").arg(Schema::normalizeInsertTrigger(t.table));
        script += QStringLiteral("DROP TRIGGER IF EXISTS \"%1_normalize_update\";\n").arg(t.table);
        script += QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\";\n").arg(t.table, old);
        script += t.create;
        QStringList names;
        QStringList values;
        // TChecks has no key of its own; its rows keep their row numbers all the same.
        if (t.table == QLatin1String("TChecks")) {
            names.append(QStringLiteral("rowid"));
            values.append(QStringLiteral("rowid"));
        }
        for (const QString& column : t.columns) {
            names.append(u'"' + column + u'"');
            values.append(column == QLatin1String("Amount") ? QStringLiteral("CAST(\"Amount\" AS REAL)")
                                                            : u'"' + column + u'"');
        }
        script += QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM \"%4\";\n")
                      .arg(t.table, names.join(QLatin1String(", ")), values.join(QLatin1String(", ")), old);
        script += QStringLiteral("DROP TABLE \"%1\";\n").arg(old);
        script += t.after;
        c.executeScript(script);
    }
}

} // namespace

const QSet<QString>& Schema::moneyColumns()
{
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const Column& c : kChecks)
            if (columnKindFromDeclaredType(QString::fromLatin1(c.type)).kind == ColumnKind::Money)
                n.insert(QString::fromLatin1(c.name).toUpper());
        return n;
    }();
    return names;
}

const QStringList& Schema::checksColumns()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Column& c : kChecks)
            n.append(QString::fromLatin1(c.name));
        return n;
    }();
    return names;
}

const QStringList& Schema::permissionFlags()
{
    static const QStringList names = [] {
        QStringList n;
        for (const char* f : kFlags)
            n.append(QString::fromLatin1(f));
        return n;
    }();
    return names;
}

namespace {

// Room the engine needs beside a database's name for its journal ("-journal").
constexpr int kJournalSuffixBytes = 8;

void requireUsableName(const QFileInfo& target)
{
    const QByteArray dir = QFile::encodeName(target.absolutePath());
    long nameMax = ::pathconf(dir.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const qsizetype bytes = QFile::encodeName(target.fileName()).size();
    if (bytes + kJournalSuffixBytes > nameMax)
        throw DbError(dberr::General,
                      QStringLiteral("The file name '%1' is too long for a database: it can have at most %2 bytes.")
                          .arg(target.fileName())
                          .arg(nameMax - kJournalSuffixBytes));
}

void syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes the half-built file (and any journal the engine left beside it) unless released.
class PartialFile {
public:
    explicit PartialFile(QString path) : m_path(std::move(path)) {}
    ~PartialFile()
    {
        if (m_path.isEmpty())
            return;
        QFile::remove(m_path);
        QFile::remove(m_path + QLatin1String("-journal"));
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    void release() { m_path.clear(); }

private:
    QString m_path;
};

void fillNewDatabase(const std::shared_ptr<Session>& db, const NewDatabaseOptions& options)
{
    Transaction tx(db);
    db->executeScript(QStringLiteral("CREATE TABLE DbInfo (Name TEXT PRIMARY KEY, Value TEXT)"));
    Statement(db, QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES ('PasswordHash', ?)"))
        .run({PasswordHash::hash(options.databasePassword, options.hashCost)});
    db->executeScript(createScript());
    Statement(db, QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES ('SchemaVersion', ?)"))
        .run({Schema::kVersion});

    const QString templates = options.templateDir.isEmpty() ? QString() : QDir(options.templateDir).absolutePath();
    auto templatePath = [&](const char* file) {
        return templates.isEmpty() ? QString() : templates + u'/' + QString::fromLatin1(file);
    };
    Statement(db, QStringLiteral(
                      "INSERT INTO System (dbVersion, UserName, Password, DUSN, DEPwd, SigFontBold, SigFontItalic, "
                      "SigFontName, SigFontSize, SigColor, DefaultAcctNum, MICRFont, MICRSize, DefaultPayee, "
                      "ReportFontBold, ReportFontItalic, ReportFontName, ReportFontSize, ReportFontColor, "
                      "DefaultRoutingNum, User1Label, User2Label, BatchCheckFile, SingleCheckFile, UseAccountDefaults) "
                      "VALUES (?, '', '', '', '', 0, -1, 'DejaVu Serif', 14, 8388608, '', 'MICR E13B', 12, '', "
                      "0, 0, 'DejaVu Sans', 10, 0, '', '', '', ?, ?, 0)"))
        .run({options.dbVersion, templatePath("register.rpt"), templatePath("check50.rpt")});

    QStringList columns{QStringLiteral("UserName"), QStringLiteral("Password")};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
    for (const QString& f : Schema::permissionFlags()) {
        columns.append(f);
        marks.append(QStringLiteral("-1"));
    }
    const QVariant password =
        options.adminPassword ? QVariant(PasswordHash::hash(*options.adminPassword, options.hashCost)) : QVariant();
    Statement(db, QStringLiteral("INSERT INTO Users (%1) VALUES (%2)")
                      .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))))
        .run({QStringLiteral("admin"), password});
    tx.commit();
}

QString newerSchemaMessage(int stored, int known)
{
    return QStringLiteral("This database was made by a newer version of Vellora (schema %1); this program reads up "
                          "to schema %2.")
        .arg(stored)
        .arg(known);
}

QSet<QString> objectNames(const std::shared_ptr<Session>& db)
{
    QSet<QString> names;
    Statement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')"));
    while (st.step())
        names.insert(st.value(0).toString().toUpper());
    return names;
}

QString firstMissingObject(const std::shared_ptr<Session>& db)
{
    const QSet<QString> present = objectNames(db);
    for (const QString& name : Schema::requiredObjects())
        if (!present.contains(name.toUpper()))
            return name;
    return {};
}

} // namespace

void Schema::createDatabase(const QString& path, const NewDatabaseOptions& options)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw DbError(dberr::General, QStringLiteral("The file '%1' already exists.").arg(path));
    requireUsableName(target);
    const QString dir = target.absolutePath();
    if (!QFileInfo(dir).isDir())
        throw DbError(dberr::General, QStringLiteral("The folder '%1' does not exist.").arg(dir));

    // What a killed creation left here goes first; the new one is named for this process, so that the
    // next creation can tell whether its maker still runs.
    maintenance::removeDeadStaging(QFile::encodeName(dir));
    // Owner-only from the start (the temporary file is made that way), before anything is written.
    QTemporaryFile temp(dir + u'/' + maintenance::newDatabaseStagingPrefix() + QLatin1String("XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw DbError(dberr::General, QStringLiteral("Cannot create a file in '%1': %2").arg(dir, temp.errorString()));
    const QString tempPath = temp.fileName();
    temp.close();
    PartialFile partial(tempPath);
    QFile::setPermissions(tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    fillNewDatabase(Session::openPrivate(tempPath), options);
    // Never over a file that appeared meanwhile: the rename refuses an existing target.
    QFile built(tempPath);
    if (!built.rename(path)) {
        if (QFileInfo::exists(path))
            throw DbError(dberr::General, QStringLiteral("The file '%1' already exists.").arg(path));
        throw DbError(
            dberr::General,
            QStringLiteral("Cannot put the new database in place as '%1': %2").arg(path, built.errorString()));
    }
    partial.release();
    syncFolder(dir);
}

int Schema::storedVersion(Connection& connection)
{
    const QVariant v = connection.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'SchemaVersion'"));
    return v.isValid() ? v.toInt() : 0;
}

const QStringList& Schema::requiredObjects()
{
    static const QStringList names{QStringLiteral("DbInfo"),         QStringLiteral("Checks"),
                                   QStringLiteral("Checks_Deleted"), QStringLiteral("TChecks"),
                                   QStringLiteral("Users"),          QStringLiteral("UserLogs"),
                                   QStringLiteral("Maps"),           QStringLiteral("MapFields"),
                                   QStringLiteral("System"),         QStringLiteral("UserLogs_Query")};
    return names;
}

const std::vector<SchemaStep>& Schema::steps()
{
    static const std::vector<SchemaStep> list{
        // 1: files from before the version was recorded have the same tables; they only lack the number.
        {1,
         [](Connection& c) {
             const QString missing = firstMissingObject(c.session());
             if (!missing.isEmpty())
                 throw DbError(dberr::UnrecognizedFormat,
                               QStringLiteral("'%1' is not a complete Vellora database: it has no %2 table.")
                                   .arg(c.path(), missing));
         }},
        // 2: prefix searches on the most searched names read an index.
        {2, [](Connection& c) { c.executeScript(searchIndexScript()); }},
        // 3: each import run is recorded with its drafts, so that it can be undone.
        {3, [](Connection& c) { c.executeScript(importRunScript()); }},
        // 4: print jobs keep their own rows. The table holds only the rows of the last jobs, so it is made
        // anew rather than altered.
        {4, [](Connection& c) { c.executeScript(QStringLiteral("DROP TABLE \"TChecks\";\n") + printTableScript()); }},
        // 5: amounts are kept as whole ten-thousandths, exact at any size.
        {5, storeAmountsWhole},
    };
    return list;
}

void Schema::migrate(Connection& connection)
{
    migrate(connection, steps(), kVersion);
}

void Schema::migrate(Connection& connection, const std::vector<SchemaStep>& steps, int target)
{
    const int stored = storedVersion(connection);
    if (stored > target)
        throw DbError(dberr::UnrecognizedFormat, newerSchemaMessage(stored, target));
    if (stored == target)
        return;
    Transaction tx(connection);
    for (const SchemaStep& step : steps) {
        if (step.version > stored && step.version <= target)
            step.apply(connection);
    }
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO DbInfo (Name, Value) VALUES ('SchemaVersion', ?)"),
                       {target});
    tx.commit();
}

bool isCompleteDatabase(const QString& path, const QString& password, QString* reason)
{
    auto refuse = [&](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    try {
        const std::shared_ptr<Session> db = Session::open(path, password);
        const QString missing = firstMissingObject(db);
        if (!missing.isEmpty())
            return refuse(
                QStringLiteral("'%1' is not a complete Vellora database: it has no %2 table.").arg(path, missing));
        Statement version(db, QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'SchemaVersion'"));
        const int stored = version.step() ? version.value(0).toInt() : 0;
        if (stored > Schema::kVersion)
            return refuse(newerSchemaMessage(stored, Schema::kVersion));
        Statement system(db, QStringLiteral("SELECT count(*) FROM System"));
        if (!system.step() || system.int64(0) == 0)
            return refuse(
                QStringLiteral("'%1' is not a complete Vellora database: its System row is missing.").arg(path));
    } catch (const DbError& e) {
        return refuse(e.description());
    }
    return true;
}

} // namespace vellora
