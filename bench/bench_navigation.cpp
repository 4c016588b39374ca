// The operator's screen over a million drafts: a move in the record view with its field refresh, and the
// table painting a screenful after a jump to the last row. Prints medians, their targets and peak memory.
#include "app/ui/mainwindow.h"
#include "benchdata.h"
#include "common/places.h"
#include "common/scriptedprompter.h"
#include "common/startupvalues.h"
#include "data/connection.h"
#include "data/connectionstring.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "register/datacontrol.h"
#include "security/usersession.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <vector>

using namespace vellora;
using bench::kPassword;
using bench::kRows;
using bench::median;

namespace {

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = bench::millionDrafts();
    setDatabasePassword(kPassword);
    QTemporaryDir home;
    setPlaces(Places::under(home.path()));
    startup().versionText = QStringLiteral("6.3");
    startup().dbPath = path;
    startup().connectionString = ConnectionString::forPath(path);
    UserSession account;
    account.set(QStringLiteral("1"), QStringLiteral("bench"), UserSession::Rights().set());
    ScriptedPrompter asker;

    QElapsedTimer open;
    open.start();
    MainWindow window(account, asker);
    window.setScreenHeightTwips([] { return 20000; });
    window.create();
    window.load();
    window.resize(1000, 760);
    window.show();
    QApplication::processEvents();
    const double openMs = open.nsecsElapsed() / 1e6;

    // Moves in the record view: next and previous through the middle, then to the last and back.
    std::vector<double> moves;
    window.dataControl()->moveToPosition(kRows / 2);
    for (int i = 0; i < 600; ++i) {
        QElapsedTimer t;
        t.start();
        if (i % 3 == 0)
            window.moveNext();
        else if (i % 3 == 1)
            window.movePrevious();
        else if (i % 6 == 2)
            window.moveLast();
        else
            window.moveFirst();
        QApplication::processEvents();
        moves.push_back(t.nsecsElapsed() / 1e6);
    }

    QElapsedTimer tableTimer;
    tableTimer.start();
    window.switchToTableView();
    QApplication::processEvents();
    const double tableMs = tableTimer.nsecsElapsed() / 1e6;
    auto* grid = window.findChild<QTableView*>(QStringLiteral("tdbGrid"));
    std::vector<double> paints;
    for (int i = 0; i < 20; ++i) {
        window.moveFirst();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        window.moveLast();
        const QPixmap screenful = grid->viewport()->grab();
        paints.push_back(t.nsecsElapsed() / 1e6);
        if (screenful.isNull())
            return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("main window open over %d drafts: %.1f ms\n", kRows, openMs);
    std::printf("record view move + field refresh: median %.2f ms (target <= 5 ms)\n", median(moves));
    std::printf("switch to the table view: %.1f ms\n", tableMs);
    std::printf("jump to the last row + paint a screenful of the table: median %.2f ms (target <= 50 ms)\n",
                median(paints));
    std::printf("peak RSS: %.1f MB (target <= 300 MB)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
