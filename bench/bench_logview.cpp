// Opening the log viewer's record set and model over half a million log rows and reading its first
// screen, against the sqlite3 shell running the same query (as the engine gets it) on the same file.
// Prints both times and their ratio.
#include "benchdata.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/sqldialect.h"
#include "data/transaction.h"
#include "data/ui/recordsetmodel.h"
#include "security/ui/frmuserlogs.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <vector>

using namespace vellora;
using bench::cachedDatabase;
using bench::kPassword;
using bench::median;
using bench::shellMillis;

namespace {

constexpr int kLogRows = 500000;
constexpr int kScreenRows = 40;

void generate(const QString& path)
{
    NewDatabaseOptions options;
    options.databasePassword = kPassword;
    Schema::createDatabase(path, options);
    Connection c;
    c.openFile(path, kPassword);
    Transaction tx(c);
    auto insert = c.prepare(QStringLiteral("insert into UserLogs (UserID, LogAction, CheckID, LogDate) values (?, ?, "
                                           "?, ?)"));
    static const char* const actions[] = {"LOGIN", "NEW", "EDIT", "PRINT", "DELETE", "LOGOUT"};
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < kLogRows; ++i)
        insert->run({1, QString::fromLatin1(actions[i % 6]), 1000 + i / 3, start.addSecs(i * 37LL)});
    tx.commit();
}

QString logDatabase()
{
    return cachedDatabase(QStringLiteral("logs-500k.mdb"), "500,000 log rows", generate);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = logDatabase();
    const QString query = frmUserLogs::query();
    const QString engineSql = SqlDialect::translate(query);
    const int runs = 5;
    std::vector<double> ours;
    std::vector<double> anchor;
    Connection c;
    c.openFile(path, kPassword);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        RecordSet records(c, query, CursorType::Static, LockType::ReadOnly);
        RecordSetModel model;
        model.setRecordSet(&records);
        qsizetype chars = 0;
        for (int r = 0; r < std::min(kScreenRows, model.rowCount()); ++r)
            for (int col = 0; col < model.columnCount(); ++col)
                chars += model.index(r, col).data().toString().size();
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (model.rowCount() != kLogRows || chars == 0) {
            std::fprintf(stderr, "the viewer's model shows %d rows\n", model.rowCount());
            return 1;
        }

        const double shell = shellMillis(path, engineSql);
        if (shell < 0)
            return 1;
        anchor.push_back(shell);
    }
    // Not a target: every row's date read through the record set, for the cost of reading one stored
    // date-time.
    QElapsedTimer whole;
    whole.start();
    RecordSet all(c, query, CursorType::Static, LockType::ReadOnly);
    int dates = 0;
    for (int r = 0; r < all.recordCount(); ++r)
        dates += all.valueAt(r, 0).typeId() == QMetaType::QDateTime ? 1 : 0;
    const double wholeMs = whole.nsecsElapsed() / 1e6;
    const double o = median(ours);
    const double a = median(anchor);
    std::printf("log viewer: record set + model + first %d rows over %d log rows: %.1f ms (median of %d; target "
                "<= 100 ms)\n",
                kScreenRows, kLogRows, o, runs);
    std::printf("anchor, sqlite3 shell '%s': %.1f ms (median of %d)\n", qPrintable(engineSql), a, runs);
    std::printf("ratio: %.2fx (target <= 2x)\n", o / a);
    std::printf("every row read through the record set: %.1f ms, %d dates (%.2f us a row)\n", wholeMs, dates,
                wholeMs * 1000.0 / std::max(1, dates));
    return 0;
}
