// Importing a million drafts from a CSV file (15 mapped columns, some quoted fields holding commas and
// doubled quotes) through the importer, against the sqlite3 shell's ".import" of the same file into a
// table of the same columns. Prints both times and their ratio.
#include "benchdata.h"
#include "common/scriptedprompter.h"
#include "data/connection.h"
#include "data/schema.h"
#include "security/usersession.h"
#include "transfer/importer.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora;

namespace {

// The rows generated; a first argument gives another count (a smaller file to profile with).
int kRows = 1000000;

const char* const kColumns[] = {"CompanyName", "ContactName", "Address",       "City",          "State",
                                "PostalCode",  "Phone",       "Payee",         "Amount",        "CheckNumber",
                                "Date",        "Memo",        "RoutingNumber", "AccountNumber", "BankName"};

// Never asked: every generated value fits its column.
class NoQuestion final : public TooLongQuestion {
public:
    PromptResult ask(const QString&, qint64) override { return PromptResult::Cancel; }
};

bool writeCsv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray header;
    for (const char* c : kColumns)
        header += (header.isEmpty() ? "" : ",") + QByteArray(c);
    f.write(header + "\r\n");
    QByteArray line;
    for (int i = 0; i < kRows; ++i) {
        line.clear();
        // Every fourth company is quoted with a comma inside, every tenth memo holds doubled quotes.
        if (i % 4 == 0)
            line += "\"Company " + QByteArray::number(i % 5000) + ", Inc\",";
        else
            line += "Company " + QByteArray::number(i % 5000) + ",";
        line += "Contact " + QByteArray::number(i % 777) + ",";
        line += QByteArray::number(i % 900) + " Main Street,Springfield,IL,62701,217-555-0100,";
        line += "\"Payee " + QByteArray::number(i % 1234) + "\",";
        line += QByteArray::number(1 + (i % 100000) / 100.0, 'f', 2) + ",";
        line += QByteArray::number(1000 + i) + ",1/31/2026,";
        if (i % 10 == 0)
            line += "\"Invoice \"\"" + QByteArray::number(i) + "\"\"\",";
        else
            line += "Invoice " + QByteArray::number(i) + ",";
        line += "011000015," + QByteArray::number(1000000 + i) + ",First Federal Bank\r\n";
        f.write(line);
    }
    return f.error() == QFile::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        kRows = std::atoi(argv[1]);
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QString csv = scratch.filePath(QStringLiteral("drafts.csv"));
    if (!writeCsv(csv)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(csv));
        return 1;
    }

    const QString database = scratch.filePath(QStringLiteral("VL50.mdb"));
    NewDatabaseOptions options;
    options.databasePassword = bench::kPassword;
    options.adminPassword = QStringLiteral("bench-admin");
    Schema::createDatabase(database, options);
    setDatabasePassword(bench::kPassword);
    Connection target;
    target.openFile(database, bench::kPassword);

    ImportRequest request;
    request.path = csv;
    request.skipHeader = true;
    for (const char* c : kColumns)
        request.targets.append(QString::fromLatin1(c));
    request.userId = QStringLiteral("1");
    // The importer checks the import right of whoever is signed in.
    UserSession account;
    account.set(request.userId, QStringLiteral("bench"), UserSession::Rights().set());
    ScriptedPrompter asker;
    NoQuestion question;
    Importer importer(WorkContext{target, account, asker}, question);
    QElapsedTimer t;
    t.start();
    const ImportResult result = importer.run(request);
    const double ours = t.nsecsElapsed() / 1e6;
    if (!result.isComplete() || result.imported != kRows) {
        std::fprintf(stderr, "the import failed: %s\n", qPrintable(result.message()));
        return 1;
    }
    target.close();

    // The anchor: a plain table of the same columns in a file of its own.
    const QString shellDb = scratch.filePath(QStringLiteral("shell.db"));
    QStringList columns;
    for (const char* c : kColumns)
        columns.append(QString::fromLatin1(c));
    if (bench::shellMillis(shellDb, QStringLiteral("CREATE TABLE t (") + columns.join(u',') + u')') < 0)
        return 1;
    const double shell =
        bench::shellMillis(shellDb, QStringLiteral(".import --csv --skip 1 ") + csv + QStringLiteral(" t"));
    if (shell < 0)
        return 1;

    std::printf("import of %d CSV rows, 15 mapped columns: %.1f ms (%.2f us a row)\n", kRows, ours,
                ours * 1000 / kRows);
    std::printf("anchor, sqlite3 shell .import of the same file: %.1f ms\n", shell);
    std::printf("ratio: %.2fx (target <= 3x)\n", ours / shell);
    return 0;
}
