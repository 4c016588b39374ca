// Choosing drafts over a million of them: a select-by on a company-name prefix and a Search by payee,
// each from the command to the first screen of values, against the sqlite3 shell running the same
// statement (as the engine gets it) on the same file; and the F3 search on a text field. Prints medians,
// their targets and ratios.
#include "benchdata.h"
#include "common/prompter.h"
#include "common/scriptedprompter.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/recordset.h"
#include "data/session.h"
#include "data/sqldialect.h"
#include "register/datacontrol.h"
#include "register/selection.h"
#include "security/usersession.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <vector>

using namespace vellora;
using bench::kPassword;

namespace {

constexpr int kScreenRows = 40;
constexpr int kRuns = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every value of the first screen, as the table shows them.
qsizetype readFirstScreen(const DataControl& data)
{
    const RecordSet* rs = data.recordset();
    qsizetype chars = 0;
    for (int r = 0; r < std::min(kScreenRows, rs->recordCount()); ++r)
        for (int c = 0; c < rs->fieldCount(); ++c)
            chars += rs->valueAt(r, c).toString().size();
    return chars;
}

double shellMs(const QString& path, const QString& sql)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("sqlite3"), {path, SqlDialect::translate(sql)});
    shell.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 shell failed on %s\n", qPrintable(sql));
        std::exit(1);
    }
    return ms;
}

struct Figures {
    double ours;
    double anchor;
    int rows;
};

// Times the command (with the first screen) and the shell on the statement the command set.
Figures measure(const QString& path, DataControl& data, const std::function<void()>& command)
{
    std::vector<double> ours;
    std::vector<double> anchor;
    int rows = 0;
    for (int i = 0; i < kRuns; ++i) {
        data.setRecordSource(selection::kAllRecords);
        QElapsedTimer t;
        t.start();
        command();
        const qsizetype chars = readFirstScreen(data);
        ours.push_back(t.nsecsElapsed() / 1e6);
        rows = data.recordset()->recordCount();
        if (rows == 0 || chars == 0) {
            std::fprintf(stderr, "the selection %s shows nothing\n", qPrintable(data.recordSource()));
            std::exit(1);
        }
        anchor.push_back(shellMs(path, data.recordSource()));
    }
    return {median(ours), median(anchor), rows};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = bench::millionDrafts();
    setDatabasePassword(kPassword);
    ScriptedPrompter answers;
    const UserSession account;
    DataControl data(account, answers);
    data.setConnectionString(ConnectionString::forPath(path));
    data.setRecordSource(selection::kAllRecords);
    data.open();
    Selection selection(data);

    const Figures selectBy = measure(path, data, [&] {
        selection.refreshSelectBy(QStringLiteral("CompanyName"), QStringLiteral("Like"), QStringLiteral("Company 123"));
    });
    std::printf("select by CompanyName Like 'Company 123' (%d of %d drafts), command to first screen: %.1f ms "
                "(median of %d)\n",
                selectBy.rows, bench::kRows, selectBy.ours, kRuns);
    std::printf("  anchor, sqlite3 shell: %.1f ms; ratio %.2fx (target <= 2x)\n", selectBy.anchor,
                selectBy.ours / selectBy.anchor);

    const Figures search = measure(path, data, [&] {
        answers.answerText(QStringLiteral("Payee 12"));
        selection.search(QStringLiteral("txtPayee"));
    });
    std::printf("Search by Payee 'Payee 12' (%d drafts), command to first screen: %.1f ms (median of %d)\n",
                search.rows, search.ours, kRuns);
    std::printf("  anchor, sqlite3 shell: %.1f ms; ratio %.2fx (target <= 2x)\n", search.anchor,
                search.ours / search.anchor);

    const Figures find = measure(path, data, [&] {
        answers.answerText(QStringLiteral("Contact 77"));
        selection.findByColumn(QStringLiteral("ContactName"));
    });
    std::printf("F3 on ContactName 'Contact 77' (%d drafts), command to first screen: %.1f ms (median of %d; "
                "target <= 50 ms)\n",
                find.rows, find.ours, kRuns);
    std::printf("  anchor, sqlite3 shell: %.1f ms; ratio %.2fx\n", find.anchor, find.ours / find.anchor);
    setPrompter(nullptr);
    return 0;
}
