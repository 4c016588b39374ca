#include "data/schema.h"

#include "common/passwordhash.h"
#include "data/connection.h"
#include "data/databaseaddress.h"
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
#include <QRegularExpression>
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

// An amount as a number of dollars: what any SQLite tool writes and reads. A whole amount is an integer, any
// other a double rounded to four decimals; the program reads either back to the exact ten-thousandths up
// to 2^51 of them, and binds the rare larger amount with cents as its decimal text, which stays as it is.
// Text from a tool ("25.50", " $1,234.5 ") becomes its number. Plain SQL only, so that every tool can write.
constexpr qint64 kExactDollarUnits = qint64(1) << 51;

QString amountNormalizing(const QString& c)
{
    const QString number = QStringLiteral("CAST(replace(replace(trim(\"%1\"), '$', ''), ',', '') AS REAL)").arg(c);
    return QStringLiteral("\"%1\" = CASE WHEN typeof(\"%1\") = 'real' THEN round(\"%1\", 4) "
                          "WHEN typeof(\"%1\") IN ('text', 'blob') AND abs(%2) < %3 THEN round(%2, 4) "
                          "ELSE \"%1\" END")
        .arg(c, number)
        .arg(kExactDollarUnits / 10000);
}

QString amountNeedsNormalizing(const QString& c)
{
    return QStringLiteral("(typeof(NEW.\"%1\") = 'real' AND NEW.\"%1\" <> round(NEW.\"%1\", 4)) OR "
                          "(typeof(NEW.\"%1\") IN ('text', 'blob') AND abs(CAST(replace(replace(trim(NEW.\"%1\"), "
                          "'$', ''), ',', '') AS REAL)) < %2)")
        .arg(c)
        .arg(kExactDollarUnits / 10000);
}

// Yes/no columns hold -1 or 0 and amounts dollars, whatever a statement writes ("set LoggedIn = 1", flags
// bound as "1"/"0", an amount written as text).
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
        conditions.append(amountNeedsNormalizing(c));
        sets.append(amountNormalizing(c));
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
        "  \"UserID\" INTEGER,\n  \"RunDate\" DATETIME,\n  \"FileName\" TEXT,\n  \"UndoneDate\" DATETIME,\n"
        "  \"ContentHash\" TEXT\n);\n"
        "CREATE TABLE IF NOT EXISTS \"ImportedDrafts\" (\n  \"CheckID\" INTEGER PRIMARY KEY,\n"
        "  \"RunID\" INTEGER NOT NULL,\n  \"Printed\" YESNO DEFAULT 0\n);\n"
        "CREATE INDEX IF NOT EXISTS \"ImportedDrafts_RunID\" ON \"ImportedDrafts\" (\"RunID\");\n"
        "CREATE TRIGGER IF NOT EXISTS \"Checks_leave_import_run\" AFTER DELETE ON \"Checks\" BEGIN "
        "DELETE FROM \"ImportedDrafts\" WHERE \"CheckID\" = OLD.\"CheckID\"; END;\n");
}

// What lets a job look up quickly whether a draft went out before and whether its check number repeats
// another draft's: the log's entries by draft, and the drafts by check number.
const char* const kGuardIndexes = "CREATE INDEX IF NOT EXISTS \"Checks_CheckNumber\" ON \"Checks\" (\"CheckNumber\");\n"
                                  "CREATE INDEX IF NOT EXISTS \"UserLogs_CheckID\" ON \"UserLogs\" (\"CheckID\");\n";
const char* const kImportContentIndex =
    "CREATE INDEX IF NOT EXISTS \"ImportRuns_ContentHash\" ON \"ImportRuns\" (\"ContentHash\");\n";

// Each import run keeps a checksum of its file's content, so that the same content is not imported twice
// unnoticed.
void rememberImportedContent(Connection& c)
{
    bool present = false;
    for (const ColumnInfo& column : c.tableColumns(QStringLiteral("ImportRuns")))
        present = present || column.name.compare(QLatin1String("ContentHash"), Qt::CaseInsensitive) == 0;
    // A file's table is made anew with its rows (the engine's own column adding writes through a function
    // the program refuses); a server adds the column.
    if (!present && address::isServer(c.path()))
        c.execute(QStringLiteral("ALTER TABLE \"ImportRuns\" ADD COLUMN \"ContentHash\" TEXT"));
    else if (!present)
        c.executeScript(QStringLiteral("ALTER TABLE \"ImportRuns\" RENAME TO \"ImportRuns_before\";\n") +
                        importRunScript() +
                        QStringLiteral("INSERT INTO \"ImportRuns\" (\"RunID\", \"UserID\", \"RunDate\", \"FileName\", "
                                       "\"UndoneDate\") SELECT \"RunID\", \"UserID\", \"RunDate\", \"FileName\", "
                                       "\"UndoneDate\" FROM \"ImportRuns_before\";\n"
                                       "DROP TABLE \"ImportRuns_before\";\n"));
    c.executeScript(QString::fromLatin1(kGuardIndexes) + QString::fromLatin1(kImportContentIndex));
}

// The deposit profiles (one per bank the business deposits at) and the record of every deposited draft,
// which keeps a draft from going to the bank twice.
const Column kDepositProfiles[] = {
    {"ProfileID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"ProfileName", "TEXT(50) COLLATE NOCASE"},
    {"DestinationRouting", "TEXT(9)"},
    {"DestinationName", "TEXT(50)"},
    {"OriginRouting", "TEXT(9)"},
    {"OriginName", "TEXT(50)"},
    {"EceRouting", "TEXT(9)"},
    {"DepositAccount", "TEXT(20)"},
    {"BusinessName", "TEXT(50)"},
    {"IdRule", "TEXT(20)"},
    {"LastFileNumber", "INTEGER DEFAULT 0"},
    {"LastItemSequence", "INTEGER DEFAULT 0"},
    {"TestFile", "YESNO DEFAULT 0"},
    {"AsciiText", "YESNO DEFAULT 0"},
    {"BundleSize", "INTEGER DEFAULT 300"},
    // What the receiver's rules ask of a file; a row without them takes the program's defaults.
    {"StandardLevel", "TEXT(2)"},
    {"EceName", "TEXT(50)"},
    {"ContactName", "TEXT(50)"},
    {"ContactPhone", "TEXT(20)"},
    {"CompanionDocument", "TEXT(1)"},
    {"CutoffTime", "TEXT(5)"},
    {"TimeZone", "TEXT(64)"},
};

// The profile columns a database of schema 10 and before lacks.
const char* const kReceiverRuleColumns[] = {"StandardLevel",     "EceName",    "ContactName", "ContactPhone",
                                            "CompanionDocument", "CutoffTime", "TimeZone"};

const Column kDepositedDrafts[] = {
    {"DepositID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"CheckID", "INTEGER"},
    {"DepositDate", "DATETIME"},
    {"FileName", "TEXT"},
    {"ItemSequence", "INTEGER"},
    {"ProfileName", "TEXT(50) COLLATE NOCASE"},
};

const char* const kDepositIndexes =
    "CREATE UNIQUE INDEX IF NOT EXISTS \"DepositProfiles_Name\" ON \"DepositProfiles\" (\"ProfileName\");\n"
    "CREATE INDEX IF NOT EXISTS \"DepositedDrafts_CheckID\" ON \"DepositedDrafts\" (\"CheckID\");\n";

QString depositScript()
{
    // A file may have the tables already (one made by this version and given an older number): the
    // script runs over them without harm.
    return QStringLiteral("DROP TRIGGER IF EXISTS \"DepositProfiles_normalize_insert\";\n"
                          "DROP TRIGGER IF EXISTS \"DepositProfiles_normalize_update\";\n"
                          "CREATE TABLE IF NOT EXISTS \"DepositProfiles\" (\n  ") +
           columnList(kDepositProfiles, true) +
           QStringLiteral("\n);\nCREATE TABLE IF NOT EXISTS \"DepositedDrafts\" (\n  ") +
           columnList(kDepositedDrafts, true) + QStringLiteral("\n);\n") + QString::fromLatin1(kDepositIndexes) +
           normalizeTriggers(QStringLiteral("DepositProfiles"),
                             {QStringLiteral("TestFile"), QStringLiteral("AsciiText")}, {});
}

// Failed sign-ins in a row per account name, known names or not, seen by every workstation: the next try
// waits longer the more there were. A sign-in that succeeds takes its name's row away.
const Column kSignInFailures[] = {
    {"UserName", "TEXT(50) COLLATE NOCASE"},
    {"Failures", "INTEGER DEFAULT 0"},
    {"LastFailure", "INTEGER"}, // milliseconds since 1970 (UTC) by the clock of the workstation that failed
};

const char* const kSignInFailuresIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS \"SignInFailures_UserName\" ON \"SignInFailures\" (\"UserName\");\n";

QString signInFailuresScript()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"SignInFailures\" (\n  ") + columnList(kSignInFailures, true) +
           QStringLiteral("\n);\n") + QString::fromLatin1(kSignInFailuresIndex);
}

// The activity log. A failed sign-in also keeps the name tried and the workstation it came from; a change
// of a draft, the fields it changed.
QString userLogsTableScript()
{
    return QStringLiteral(
        "CREATE TABLE \"UserLogs\" (\n  \"UserID\" INTEGER,\n  \"LogAction\" TEXT(20) COLLATE NOCASE,\n"
        "  \"CheckID\" INTEGER,\n  \"LogDate\" DATETIME DEFAULT (datetime('now', 'localtime')),\n"
        "  \"Workstation\" TEXT(255),\n  \"TriedName\" TEXT(50) COLLATE NOCASE,\n  \"Changes\" TEXT\n);\n"
        "CREATE INDEX \"UserLogs_LogDate\" ON \"UserLogs\" (\"LogDate\");\n");
}

// The activity log as the log window shows it, in words both engines read. A failed sign-in under a name
// no account has shows the name that was tried.
QString userLogsViewScript()
{
    return QStringLiteral("CREATE VIEW \"UserLogs_Query\" AS SELECT \"UserLogs\".\"LogDate\" AS \"LogDate\", "
                          "COALESCE(\"Users\".\"UserName\", \"UserLogs\".\"TriedName\") AS \"UserName\", "
                          "\"UserLogs\".\"LogAction\" AS \"LogAction\", \"UserLogs\".\"CheckID\" AS \"CheckID\", "
                          "\"UserLogs\".\"UserID\" AS \"UserID\", \"UserLogs\".\"Workstation\" AS \"Workstation\", "
                          "\"UserLogs\".\"Changes\" AS \"Changes\" FROM "
                          "\"UserLogs\" LEFT JOIN \"Users\" ON \"Users\".\"UserID\" = \"UserLogs\".\"UserID\";\n");
}

// The jobs at work on the drafts (a print, a deposit, a reissue), the drafts each one holds, and the
// counters a deposit numbers its files and items by. A job's row names the lock that shows its process
// is alive (see draftclaims.h); a draft is held by at most one job.
const Column kJobs[] = {
    {"JobID", "TEXT PRIMARY KEY"}, {"Kind", "TEXT(20)"},    {"UserName", "TEXT(50)"},
    {"Holder", "INTEGER"},         {"Started", "DATETIME"},
};
const Column kClaims[] = {
    {"CheckID", "INTEGER PRIMARY KEY"},
    {"JobID", "TEXT"},
};
const Column kDepositCounters[] = {
    {"Name", "TEXT PRIMARY KEY"},
    {"Value", "INTEGER DEFAULT 0"},
};

const char* const kClaimIndexes = "CREATE INDEX IF NOT EXISTS \"Claims_JobID\" ON \"Claims\" (\"JobID\");\n";

QString claimScript()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"Jobs\" (\n  ") + columnList(kJobs, true) +
           QStringLiteral("\n);\nCREATE TABLE IF NOT EXISTS \"Claims\" (\n  ") + columnList(kClaims, true) +
           QStringLiteral("\n);\nCREATE TABLE IF NOT EXISTS \"DepositCounters\" (\n  ") +
           columnList(kDepositCounters, true) + QStringLiteral("\n);\n") + QString::fromLatin1(kClaimIndexes);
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

    s += userLogsTableScript();
    s += signInFailuresScript();
    s += searchIndexScript();
    s += importRunScript();
    s += QString::fromLatin1(kGuardIndexes) + QString::fromLatin1(kImportContentIndex);
    s += depositScript();
    s += claimScript();
    s += userLogsViewScript();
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

// ---- The same tables on a database server ------------------------------------------------------------

// A column type of the tables above as the server declares it. Text compared without regard to case is
// citext; one of a given length is a domain over it, whose name tells the program the length.
QString serverType(const QString& type, QSet<int>& lengths)
{
    static const QRegularExpression text(QStringLiteral("^TEXT\\((\\d+)\\)( COLLATE NOCASE)?$"));
    if (type == QLatin1String("INTEGER PRIMARY KEY"))
        return QStringLiteral("bigint PRIMARY KEY");
    if (type == QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"))
        return QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    if (type == QLatin1String("TEXT PRIMARY KEY"))
        return QStringLiteral("text PRIMARY KEY");
    if (const auto m = text.match(type); m.hasMatch()) {
        const int length = m.captured(1).toInt();
        if (m.captured(2).isEmpty())
            return QStringLiteral("varchar(%1)").arg(length);
        lengths.insert(length);
        return QStringLiteral("vl_nocase_%1").arg(length);
    }
    if (type.endsWith(QLatin1String("COLLATE NOCASE")))
        return QStringLiteral("citext");
    if (type == QLatin1String("LONGTEXT") || type == QLatin1String("TEXT"))
        return QStringLiteral("text");
    if (type.startsWith(QLatin1String("MONEY")))
        return QStringLiteral("numeric(19,4) DEFAULT 0");
    if (type.startsWith(QLatin1String("INTEGER")))
        return QStringLiteral("bigint") + type.mid(7);
    if (type.startsWith(QLatin1String("SMALLINT")))
        return QStringLiteral("smallint") + type.mid(8);
    if (type.startsWith(QLatin1String("YESNO")))
        return QStringLiteral("yesno") + type.mid(5);
    if (type == QLatin1String("DATETIME"))
        return QStringLiteral("timestamp(0)");
    if (type == QLatin1String("REAL"))
        return QStringLiteral("double precision");
    return type;
}

struct ServerTable {
    QString name;
    QList<std::pair<QString, QString>> columns; // name, type in the embedded form
    QStringList yesNo;
    bool rowNumber = false; // keyed by no whole number: gets a row number column of its own
};

template <size_t N> QList<std::pair<QString, QString>> columnsOf(const Column (&columns)[N], bool checkIdKey)
{
    QList<std::pair<QString, QString>> list;
    for (const Column& c : columns) {
        QString type = QString::fromLatin1(c.type);
        if (!checkIdKey && type == QLatin1String("INTEGER PRIMARY KEY"))
            type = QStringLiteral("INTEGER");
        list.append({QString::fromLatin1(c.name), type});
    }
    return list;
}

// The functions the dialect's statements call, in the server's own language. Amounts are dollars on the
// server, so what turns them to and from the embedded engine's whole ten-thousandths keeps them as they are.
const char* const kServerFunctions = R"(
CREATE FUNCTION vl_dollars(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT $1';
CREATE FUNCTION vl_units(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT round($1, 4)';
CREATE FUNCTION vl_units(text) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT round(nullif(trim($1), '''')::numeric, 4)';
CREATE FUNCTION vl_units(double precision) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT round($1::numeric, 4)';
CREATE FUNCTION ifnull(anyelement, anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';
CREATE FUNCTION vl_left(text, bigint) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT left($1, greatest($2, 0)::int)';
CREATE FUNCTION vl_right(text, bigint) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT right($1, greatest($2, 0)::int)';
CREATE FUNCTION vl_year(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT extract(year FROM $1)::int';
CREATE FUNCTION vl_month(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT extract(month FROM $1)::int';
CREATE FUNCTION vl_day(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT extract(day FROM $1)::int';
CREATE FUNCTION vl_now() RETURNS timestamp(0) LANGUAGE sql STABLE AS 'SELECT localtimestamp(0)';
CREATE FUNCTION vl_cstr(anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT $1::text';
CREATE FUNCTION vl_datetext(timestamp) RETURNS text LANGUAGE sql IMMUTABLE AS
  'SELECT to_char($1, ''FMMM/FMDD/YYYY'') || CASE WHEN $1::time = time ''00:00'' THEN '''' ELSE to_char($1, '' FMHH12:MI:SS AM'') END';
)";

QList<ServerTable> serverTables()
{
    using Columns = QList<std::pair<QString, QString>>;
    const auto c = [](const char* name, const char* type) {
        return std::pair<QString, QString>{QString::fromLatin1(name), QString::fromLatin1(type)};
    };
    QList<ServerTable> tables;
    tables.append({QStringLiteral("DbInfo"), Columns{c("Name", "TEXT PRIMARY KEY"), c("Value", "TEXT")}, {}, true});
    tables.append({QStringLiteral("Checks"), columnsOf(kChecks, true), {QStringLiteral("Printed")}, false});
    tables.append({QStringLiteral("Checks_Deleted"), columnsOf(kChecks, true), {QStringLiteral("Printed")}, false});
    Columns print = columnsOf(kChecks, false);
    for (auto& column : print)
        if (column.first == QLatin1String("CheckNumber"))
            column.second = QStringLiteral("TEXT(20)");
    print += columnsOf(kPrintColumns, false);
    tables.append({QStringLiteral("TChecks"), print, {QStringLiteral("Printed"), QStringLiteral("DataSect")}, true});
    Columns users{c("UserID", "INTEGER PRIMARY KEY AUTOINCREMENT"), c("UserName", "TEXT(50) COLLATE NOCASE"),
                  c("Password", "TEXT"), c("Deleted", "YESNO DEFAULT 0"), c("LoggedIn", "YESNO DEFAULT 0")};
    QStringList yesNoUsers{QStringLiteral("Deleted"), QStringLiteral("LoggedIn")};
    for (const char* f : kFlags) {
        users.append(c(f, "YESNO DEFAULT 0"));
        yesNoUsers.append(QString::fromLatin1(f));
    }
    tables.append({QStringLiteral("Users"), users, yesNoUsers, false});
    tables.append({QStringLiteral("UserLogs"),
                   Columns{c("UserID", "INTEGER"), c("LogAction", "TEXT(20) COLLATE NOCASE"), c("CheckID", "INTEGER"),
                           c("LogDate", "DATETIME"), c("Workstation", "TEXT(255)"),
                           c("TriedName", "TEXT(50) COLLATE NOCASE"), c("Changes", "TEXT")},
                   {},
                   true});
    tables.append({QStringLiteral("SignInFailures"), columnsOf(kSignInFailures, true), {}, true});
    tables.append(
        {QStringLiteral("ImportRuns"),
         Columns{c("RunID", "INTEGER PRIMARY KEY AUTOINCREMENT"), c("UserID", "INTEGER"), c("RunDate", "DATETIME"),
                 c("FileName", "TEXT"), c("UndoneDate", "DATETIME"), c("ContentHash", "TEXT")},
         {},
         false});
    tables.append(
        {QStringLiteral("ImportedDrafts"),
         Columns{c("CheckID", "INTEGER PRIMARY KEY"), c("RunID", "INTEGER NOT NULL"), c("Printed", "YESNO DEFAULT 0")},
         {QStringLiteral("Printed")},
         false});
    tables.append({QStringLiteral("Maps"),
                   Columns{c("MapID", "INTEGER PRIMARY KEY AUTOINCREMENT"), c("MapName", "TEXT(50) COLLATE NOCASE")},
                   {},
                   false});
    tables.append({QStringLiteral("MapFields"),
                   Columns{c("MapID", "INTEGER"), c("ColNum", "INTEGER"), c("ImportCol", "TEXT(255) COLLATE NOCASE"),
                           c("DBCol", "TEXT(64) COLLATE NOCASE")},
                   {},
                   true});
    tables.append({QStringLiteral("System"),
                   columnsOf(kSystem, true),
                   {QStringLiteral("SigFontBold"), QStringLiteral("SigFontItalic"), QStringLiteral("ReportFontBold"),
                    QStringLiteral("ReportFontItalic"), QStringLiteral("UseAccountDefaults")},
                   true});
    tables.append({QStringLiteral("DepositProfiles"),
                   columnsOf(kDepositProfiles, true),
                   {QStringLiteral("TestFile"), QStringLiteral("AsciiText")},
                   false});
    tables.append({QStringLiteral("DepositedDrafts"), columnsOf(kDepositedDrafts, true), {}, false});
    tables.append({QStringLiteral("Jobs"), columnsOf(kJobs, true), {}, true});
    tables.append({QStringLiteral("Claims"), columnsOf(kClaims, true), {}, false});
    tables.append({QStringLiteral("DepositCounters"), columnsOf(kDepositCounters, true), {}, true});
    return tables;
}

// Every table, index, trigger and view of a database, in the server's own statements.
// One table in the server's form, with its yes/no rule; the lengths of its case-blind text columns are
// added to `lengths`, each of which needs its domain.
QString serverTableScript(const ServerTable& t, QSet<int>& lengths)
{
    QStringList columns;
    for (const auto& [name, type] : t.columns) {
        QString declared = serverType(type, lengths);
        if (t.name == QLatin1String("UserLogs") && name == QLatin1String("LogDate"))
            declared += QLatin1String(" DEFAULT localtimestamp(0)");
        columns.append(u'"' + name + QLatin1String("\" ") + declared);
    }
    if (t.rowNumber)
        columns.append(QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY UNIQUE"));
    QString body =
        QStringLiteral("CREATE TABLE \"%1\" (\n  %2\n);\n").arg(t.name, columns.join(QLatin1String(",\n  ")));
    // Yes/no columns hold -1 or 0 whatever a statement writes, as on the embedded engine.
    if (!t.yesNo.isEmpty()) {
        QString sets;
        for (const QString& column : t.yesNo)
            sets += QStringLiteral("  NEW.\"%1\" := CASE WHEN NEW.\"%1\" IS NULL THEN NULL WHEN NEW.\"%1\" = 0 "
                                   "THEN 0 ELSE -1 END;\n")
                        .arg(column);
        body += QStringLiteral("CREATE FUNCTION \"vl_normalize_%1\"() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                               "BEGIN\n%2  RETURN NEW;\nEND $$;\n"
                               "CREATE TRIGGER \"%1_normalize\" BEFORE INSERT OR UPDATE ON \"%1\" FOR EACH ROW "
                               "EXECUTE FUNCTION \"vl_normalize_%1\"();\n")
                    .arg(t.name, sets);
    }
    return body;
}

QString serverDomain(int length)
{
    return QStringLiteral("CREATE DOMAIN vl_nocase_%1 AS citext CHECK (char_length(VALUE) <= %1);\n").arg(length);
}

// The deposit tables on a server database made before them.
QString serverDepositScript()
{
    QSet<int> lengths;
    QString body;
    for (const ServerTable& t : serverTables())
        if (t.name == QLatin1String("DepositProfiles") || t.name == QLatin1String("DepositedDrafts"))
            body += serverTableScript(t, lengths);
    // A domain the database has already stays as it is.
    QString domains;
    for (const int n : lengths)
        domains +=
            QStringLiteral("DO $$ BEGIN %1EXCEPTION WHEN duplicate_object THEN NULL; END $$;\n").arg(serverDomain(n));
    return domains + body + QString::fromLatin1(kDepositIndexes);
}

// The role an operator's condition reads as on a server: it may read the drafts and nothing else, and the
// account that makes or upgrades the database may take it. Roles belong to the whole server, so each
// database has its own, named for the database and recorded in DbInfo for the program to find. The large
// object functions, which every role may call and the program never does, are taken from everyone where
// this account may (an owner of the server); the condition's own transaction is rolled back in any case.
QString serverConditionRoleScript()
{
    return QStringLiteral(R"(DO $$
DECLARE
  r text := 'vellora_drafts_' || (SELECT oid FROM pg_database WHERE datname = current_database());
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN
    EXECUTE format('CREATE ROLE %I NOLOGIN NOINHERIT', r);
  ELSIF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r AND (rolsuper OR rolcreaterole OR rolcreatedb
                OR rolcanlogin OR rolreplication OR rolbypassrls)) THEN
    RAISE EXCEPTION 'The role % may do more than read the drafts; it is not used for conditions.', r;
  END IF;
  EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM %I', current_schema(), r);
  EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM %I', current_schema(), r);
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), r);
  EXECUTE format('GRANT SELECT ON %I TO %I', 'Checks', r);
  EXECUTE format('GRANT %I TO %I', r, current_user);
  INSERT INTO "DbInfo" ("Name", "Value") VALUES ('ConditionRole', r)
    ON CONFLICT ("Name") DO UPDATE SET "Value" = EXCLUDED."Value";
  BEGIN
    REVOKE EXECUTE ON FUNCTION lo_from_bytea(oid, bytea), lo_create(oid), lo_creat(integer),
      lo_put(oid, bigint, bytea), lo_unlink(oid), lo_open(oid, integer) FROM PUBLIC;
  EXCEPTION WHEN insufficient_privilege THEN NULL;
  END;
END $$;
)");
}

// The job and claim tables on a server database made before them.
QString serverClaimScript()
{
    QSet<int> lengths;
    QString body;
    for (const ServerTable& t : serverTables())
        if (t.name == QLatin1String("Jobs") || t.name == QLatin1String("Claims") ||
            t.name == QLatin1String("DepositCounters"))
            body += serverTableScript(t, lengths);
    // A database made by this version and given an older number has them already.
    body.replace(QStringLiteral("CREATE TABLE \""), QStringLiteral("CREATE TABLE IF NOT EXISTS \""));
    return body + QString::fromLatin1(kClaimIndexes);
}

QString serverCreateScript()
{
    QSet<int> lengths;
    QString body;
    for (const ServerTable& t : serverTables())
        body += serverTableScript(t, lengths);
    QString head = QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext;\nCREATE DOMAIN yesno AS smallint;\n");
    QList<int> sorted(lengths.begin(), lengths.end());
    std::sort(sorted.begin(), sorted.end());
    for (const int n : sorted)
        head += serverDomain(n);
    head += QString::fromLatin1(kServerFunctions);
    QString tail;
    tail += QStringLiteral("CREATE INDEX \"TChecks_JobID\" ON \"TChecks\" (\"JobID\");\n");
    tail += QStringLiteral("CREATE INDEX \"UserLogs_LogDate\" ON \"UserLogs\" (\"LogDate\");\n");
    for (const char* column : kSearchIndexes)
        tail += QStringLiteral("CREATE INDEX \"Checks_%1\" ON \"Checks\" (\"%1\");\n").arg(QString::fromLatin1(column));
    tail += QStringLiteral("CREATE INDEX \"ImportedDrafts_RunID\" ON \"ImportedDrafts\" (\"RunID\");\n");
    tail += QString::fromLatin1(kGuardIndexes) + QString::fromLatin1(kImportContentIndex);
    tail += QString::fromLatin1(kDepositIndexes);
    tail += QString::fromLatin1(kClaimIndexes);
    tail +=
        QStringLiteral("CREATE FUNCTION vl_leave_import_run() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                       "  DELETE FROM \"ImportedDrafts\" WHERE \"CheckID\" = OLD.\"CheckID\";\n  RETURN OLD;\nEND $$;\n"
                       "CREATE TRIGGER \"Checks_leave_import_run\" AFTER DELETE ON \"Checks\" FOR EACH ROW "
                       "EXECUTE FUNCTION vl_leave_import_run();\n");
    // Every client hears of a draft another one committed (notices go out at the commit, and not at all
    // for a rollback), so its views follow without a requery by hand.
    // One notice per statement: "UPDATE:1001,1002", or "UPDATE:*" when it changed more drafts than a notice
    // names, which the listeners take as a change of any draft. A bulk write (an import) sends one such
    // notice at its end instead (PgEngine::bulkWrite).
    tail += QStringLiteral(
        "CREATE FUNCTION vl_announce_drafts() RETURNS trigger LANGUAGE plpgsql AS $$\nDECLARE\n"
        "  n bigint;\n  ids text;\nBEGIN\n"
        "  IF current_setting('vellora.bulk_write', true) = 'on' THEN\n    RETURN NULL;\n  END IF;\n"
        "  SELECT count(*), string_agg(\"CheckID\"::text, ',') INTO n, ids FROM (SELECT \"CheckID\" FROM changed "
        "LIMIT 201) AS first_rows;\n"
        "  IF n > 200 THEN\n    ids := '*';\n  END IF;\n"
        "  IF n > 0 THEN\n    PERFORM pg_notify('vellora_checks', TG_OP || ':' || ids);\n  END IF;\n"
        "  RETURN NULL;\nEND $$;\n"
        "CREATE TRIGGER \"Checks_announce_insert\" AFTER INSERT ON \"Checks\" REFERENCING NEW TABLE AS changed "
        "FOR EACH STATEMENT EXECUTE FUNCTION vl_announce_drafts();\n"
        "CREATE TRIGGER \"Checks_announce_update\" AFTER UPDATE ON \"Checks\" REFERENCING NEW TABLE AS changed "
        "FOR EACH STATEMENT EXECUTE FUNCTION vl_announce_drafts();\n"
        "CREATE TRIGGER \"Checks_announce_delete\" AFTER DELETE ON \"Checks\" REFERENCING OLD TABLE AS changed "
        "FOR EACH STATEMENT EXECUTE FUNCTION vl_announce_drafts();\n");
    tail += QString::fromLatin1(kSignInFailuresIndex);
    tail += userLogsViewScript();
    tail += serverConditionRoleScript();
    return head + body + tail;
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
        // An amount no draft can hold stops the conversion, and the file stays as it was.
        Statement beyond(c.session(), QStringLiteral("SELECT Amount FROM \"%1\" WHERE abs(CAST(Amount AS REAL)) > "
                                                     "922337203685477.5807 LIMIT 1")
                                          .arg(t.table));
        if (beyond.step())
            throw DbError(dberr::General, QStringLiteral("The amount %1 in %2 is beyond the largest amount, "
                                                         "922,337,203,685,477.5807 either way.")
                                              .arg(QString::fromUtf8(beyond.utf8(0)), t.table));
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

// The deposit profiles gain the receiver's rules (standard level, cut-off, time zone, contacts). A server adds
// the columns in place; a file's table is made anew and its rows copied, as adding a column is refused to
// the program's statements. A database that has the columns already is left as it is.
void addReceiverRules(Connection& c)
{
    for (const ColumnInfo& column : c.tableColumns(QStringLiteral("DepositProfiles")))
        if (column.name.compare(QLatin1String("StandardLevel"), Qt::CaseInsensitive) == 0)
            return;
    if (address::isServer(c.path())) {
        QSet<int> lengths;
        QStringList added;
        for (const Column& column : kDepositProfiles)
            for (const char* name : kReceiverRuleColumns)
                if (qstrcmp(column.name, name) == 0)
                    added << QStringLiteral("ADD COLUMN \"%1\" %2")
                                 .arg(QLatin1String(column.name),
                                      serverType(QString::fromLatin1(column.type), lengths));
        c.executeScript(QStringLiteral("ALTER TABLE \"DepositProfiles\" ") + added.join(QStringLiteral(", ")) +
                        QStringLiteral(";\n"));
        return;
    }
    QStringList kept;
    for (const Column& column : kDepositProfiles) {
        bool added = false;
        for (const char* name : kReceiverRuleColumns)
            added = added || qstrcmp(column.name, name) == 0;
        if (!added)
            kept << u'"' + QLatin1String(column.name) + u'"';
    }
    const QString columns = kept.join(QStringLiteral(", "));
    c.executeScript(QStringLiteral("DROP INDEX IF EXISTS \"DepositProfiles_Name\";\n"
                                   "DROP TRIGGER IF EXISTS \"DepositProfiles_normalize_insert\";\n"
                                   "DROP TRIGGER IF EXISTS \"DepositProfiles_normalize_update\";\n"
                                   "ALTER TABLE \"DepositProfiles\" RENAME TO \"DepositProfiles_before\";\n") +
                    depositScript() +
                    QStringLiteral("INSERT INTO \"DepositProfiles\" (%1) SELECT %1 FROM \"DepositProfiles_before\";\n"
                                   "DROP TABLE \"DepositProfiles_before\";\n")
                        .arg(columns));
}

// Failed sign-ins are counted per account name, and logged with the name tried and the workstation. A file
// may have the columns already (one made by this version and given an older number): the log is changed
// only where they are missing. On a file the log is made anew and its rows copied, rowids and all, as adding
// a column is refused to the program's statements; a server adds them in place.
void countFailedSignIns(Connection& c)
{
    const bool server = address::isServer(c.path());
    bool missing = true;
    for (const ColumnInfo& column : c.tableColumns(QStringLiteral("UserLogs")))
        missing = missing && column.name.compare(QLatin1String("TriedName"), Qt::CaseInsensitive) != 0;
    QString script = QStringLiteral("DROP VIEW IF EXISTS \"UserLogs_Query\";\n");
    if (missing && server) {
        script += QStringLiteral("ALTER TABLE \"UserLogs\" ADD COLUMN \"Workstation\" varchar(255), "
                                 "ADD COLUMN \"TriedName\" vl_nocase_50, ADD COLUMN IF NOT EXISTS \"Changes\" text;\n");
    } else if (missing) {
        script +=
            QStringLiteral("ALTER TABLE \"UserLogs\" RENAME TO \"UserLogs_before\";\n"
                           "DROP INDEX IF EXISTS \"UserLogs_LogDate\";\n") +
            userLogsTableScript() +
            QStringLiteral("INSERT INTO \"UserLogs\" (rowid, \"UserID\", \"LogAction\", \"CheckID\", \"LogDate\") "
                           "SELECT rowid, \"UserID\", \"LogAction\", \"CheckID\", \"LogDate\" FROM "
                           "\"UserLogs_before\";\nDROP TABLE \"UserLogs_before\";\n");
    }
    if (server) {
        QSet<int> lengths;
        for (const ServerTable& t : serverTables())
            if (t.name == QLatin1String("SignInFailures"))
                script +=
                    serverTableScript(t, lengths)
                        .replace(QLatin1String("CREATE TABLE \""), QLatin1String("CREATE TABLE IF NOT EXISTS \"")) +
                    QString::fromLatin1(kSignInFailuresIndex);
    } else {
        script += signInFailuresScript();
    }
    c.executeScript(script + userLogsViewScript());
}

// Files of schema 7 and before kept amounts as whole ten-thousandths, which a tool writing "Amount = 25"
// could not know, and normalized them through a function only the program has. Amounts become dollars and
// the triggers plain SQL; the triggers go first, so that the conversion is not converted again.
void storeAmountsInDollars(Connection& c)
{
    if (address::isServer(c.path()))
        return; // the server has always kept dollars
    struct Table {
        const char* name;
        QStringList yesNo;
    };
    const QList<Table> tables{{"Checks", {QStringLiteral("Printed")}},
                              {"Checks_Deleted", {QStringLiteral("Printed")}},
                              {"TChecks", {QStringLiteral("Printed"), QStringLiteral("DataSect")}}};
    QString script;
    for (const Table& t : tables) {
        const QString table = QString::fromLatin1(t.name);
        script += QStringLiteral("DROP TRIGGER IF EXISTS \"%1\";\n").arg(Schema::normalizeInsertTrigger(table));
        script += QStringLiteral("DROP TRIGGER IF EXISTS \"%1_normalize_update\";\n").arg(table);
        // Whole dollars stay integers; beyond 2^51 ten-thousandths a double would lose the cents, so such an
        // amount keeps them as decimal text.
        const QString amount = QStringLiteral("\"Amount\"");
        script +=
            QLatin1String("UPDATE \"") + table + QLatin1String("\" SET ") + amount + QLatin1String(" = CASE WHEN ") +
            amount + QLatin1String(" % 10000 = 0 THEN ") + amount + QLatin1String(" / 10000 WHEN abs(") + amount +
            QLatin1String(") < ") + QString::number(kExactDollarUnits) + QLatin1String(" THEN ") + amount +
            QLatin1String(" / 10000.0 ELSE CAST(") + amount +
            QLatin1String(" / 10000 AS TEXT) || '.' || "
                          "substr('0000' || abs(") +
            amount + QLatin1String(" % 10000), -4) END WHERE typeof(") + amount + QLatin1String(") = 'integer';\n");
        script += normalizeTriggers(table, t.yesNo, {QStringLiteral("Amount")});
    }
    c.executeScript(script);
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

namespace {

template <size_t N> int textLengthIn(const Column (&table)[N], const QString& column)
{
    for (const Column& c : table)
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            const ColumnKindInfo kind = columnKindFromDeclaredType(QString::fromLatin1(c.type));
            return kind.kind == ColumnKind::Text ? kind.maxLength : 0;
        }
    return 0;
}

} // namespace

int Schema::checksTextLength(const QString& column)
{
    return textLengthIn(kChecks, column);
}

int Schema::systemTextLength(const QString& column)
{
    return textLengthIn(kSystem, column);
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

// The tables made by `script` (DbInfo among them), then the rows a new database starts with.
void fillNewDatabase(const std::shared_ptr<Session>& db, const NewDatabaseOptions& options, const QString& script,
                     const Schema::Fill& fill)
{
    Transaction tx(db);
    db->executeScript(script);
    Statement(db, QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES ('PasswordHash', ?)"))
        .run({PasswordHash::hash(options.databasePassword, options.hashCost)});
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
    if (fill)
        fill(db);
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
    db->withEngine([&](Engine& engine) {
        for (const CatalogObject& object : engine.objects())
            names.insert(object.name.toUpper());
    });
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

void Schema::createDatabase(const QString& path, const NewDatabaseOptions& options, const Fill& fill)
{
    if (address::isServer(path)) {
        // On a server the tables go into an existing, empty database, all in one transaction.
        const std::shared_ptr<Session> db = Session::openPrivate(path);
        Statement tables(db, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"));
        if (tables.step() && tables.int64(0) > 0)
            throw DbError(dberr::General, QStringLiteral("The database %1 already has tables: a new Vellora database "
                                                         "is made only in an empty one.")
                                              .arg(address::shown(path)));
        fillNewDatabase(db, options, serverCreateScript(), fill);
        return;
    }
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

    fillNewDatabase(Session::openPrivate(tempPath), options,
                    QStringLiteral("CREATE TABLE DbInfo (Name TEXT PRIMARY KEY, Value TEXT);\n") + createScript(),
                    fill);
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

// A log entry of a change names the fields it changed. A file's table is built again with the column and its
// rows copied, as adding a column is refused to the program's statements; a server adds it in place.
void logChangedFields(Connection& c)
{
    bool missing = true;
    for (const ColumnInfo& column : c.tableColumns(QStringLiteral("UserLogs")))
        missing = missing && column.name.compare(QLatin1String("Changes"), Qt::CaseInsensitive) != 0;
    QString script = QStringLiteral("DROP VIEW IF EXISTS \"UserLogs_Query\";\n");
    if (address::isServer(c.path())) {
        script += QStringLiteral("ALTER TABLE \"UserLogs\" ADD COLUMN IF NOT EXISTS \"Changes\" text;\n");
    } else if (missing) {
        script +=
            QStringLiteral("ALTER TABLE \"UserLogs\" RENAME TO \"UserLogs_before\";\n"
                           "DROP INDEX IF EXISTS \"UserLogs_LogDate\";\nDROP INDEX IF EXISTS \"UserLogs_CheckID\";\n") +
            userLogsTableScript() +
            QStringLiteral("INSERT INTO \"UserLogs\" (rowid, \"UserID\", \"LogAction\", \"CheckID\", \"LogDate\", "
                           "\"Workstation\", \"TriedName\") SELECT rowid, \"UserID\", \"LogAction\", \"CheckID\", "
                           "\"LogDate\", \"Workstation\", \"TriedName\" FROM \"UserLogs_before\";\n"
                           "DROP TABLE \"UserLogs_before\";\n");
    }
    c.executeScript(script + QString::fromLatin1(kGuardIndexes) + userLogsViewScript());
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
        // 6: drafts go to the bank as image cash letters, by the banks' deposit profiles.
        {6,
         [](Connection& c) { c.executeScript(address::isServer(c.path()) ? serverDepositScript() : depositScript()); }},
        // 7: failed sign-ins are counted, to slow down a guesser, and logged.
        {7, countFailedSignIns},
        // 8: a file's amounts are dollars, and its triggers plain SQL, so that any SQLite tool can write drafts.
        {8, storeAmountsInDollars},
        // 9: on a server the operator's condition reads as a role of its own, which may read the drafts only.
        {9,
         [](Connection& c) {
             if (address::isServer(c.path()))
                 c.executeScript(serverConditionRoleScript());
         }},
        // 10: jobs hold the drafts they work on, so that jobs running at once never take the same draft.
        {10, [](Connection& c) { c.executeScript(address::isServer(c.path()) ? serverClaimScript() : claimScript()); }},
        // 11: deposit profiles keep what the receiving bank's rules ask of a file.
        {11, addReceiverRules},
        // 12: an import run remembers its file's content; drafts are found by check number, log entries by draft.
        {12, rememberImportedContent},
        // 13: a log entry of a change names the fields it changed.
        {13, logChangedFields},
    };
    return list;
}

namespace {

// On a server database held by its own roles the schema belongs to the owner role: an admin's login, a
// member of it, upgrades it as that role, so that what the upgrade makes belongs to it too. A clerk's login
// is no member, and the server refuses it the upgrade.
void actAsOwner(Connection& connection)
{
    if (!address::isServer(connection.path()))
        return;
    const QString owner =
        connection.scalar(QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'OwnerRole'")).toString();
    static const QRegularExpression ownName(QStringLiteral("^vellora_owner_[0-9]+$"));
    if (!ownName.match(owner).hasMatch())
        return;
    if (connection.scalar(QStringLiteral("SELECT pg_has_role(?, 'MEMBER')"), {owner}).toBool())
        connection.executeScript(QStringLiteral("SET LOCAL ROLE \"%1\"").arg(owner));
}

} // namespace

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
    actAsOwner(connection);
    for (const SchemaStep& step : steps) {
        if (step.version > stored && step.version <= target)
            step.apply(connection);
    }
    // Both engines' words: the version's row, or a new one in a file from before it was kept.
    if (connection.execute(QStringLiteral("UPDATE DbInfo SET Value = ? WHERE Name = 'SchemaVersion'"), {target}) == 0)
        connection.execute(QStringLiteral("INSERT INTO DbInfo (Name, Value) VALUES ('SchemaVersion', ?)"), {target});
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
            return refuse(QStringLiteral("'%1' is not a complete Vellora database: it has no %2 table.")
                              .arg(address::shown(path), missing));
        Statement version(db, QStringLiteral("SELECT Value FROM DbInfo WHERE Name = 'SchemaVersion'"));
        const int stored = version.step() ? version.value(0).toInt() : 0;
        if (stored > Schema::kVersion)
            return refuse(newerSchemaMessage(stored, Schema::kVersion));
        Statement system(db, QStringLiteral("SELECT count(*) FROM System"));
        if (!system.step() || system.int64(0) == 0)
            return refuse(QStringLiteral("'%1' is not a complete Vellora database: its System row is missing.")
                              .arg(address::shown(path)));
    } catch (const DbError& e) {
        return refuse(e.description());
    }
    return true;
}

} // namespace vellora
