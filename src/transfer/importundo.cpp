#include "transfer/importundo.h"

#include "common/clock.h"
#include "common/prompter.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/transaction.h"
#include "security/commandrights.h"
#include "security/userlog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace vellora {

namespace {

// Up to this many drafts are named in a message; the rest are counted.
constexpr qsizetype kNamed = 20;

QString drafts(qint64 n)
{
    return n == 1 ? QStringLiteral("1 draft") : QStringLiteral("%1 drafts").arg(n);
}

QString draftList(const QList<qint64>& ids)
{
    QStringList named;
    for (qsizetype i = 0; i < ids.size() && i < kNamed; ++i)
        named.append(QString::number(ids[i]));
    QString text = named.join(QLatin1String(", "));
    if (ids.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(ids.size() - kNamed);
    return text;
}

} // namespace

QString contentChecksum(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<EarlierImport> earlierImportOf(Connection& db, const QString& checksum)
{
    if (checksum.isEmpty())
        return std::nullopt;
    auto st = db.prepare(QStringLiteral("select RunID, RunDate, FileName, (select count(*) from ImportedDrafts d where "
                                        "d.RunID = ImportRuns.RunID) from ImportRuns where ContentHash = ? and "
                                        "UndoneDate is null order by RunID desc limit 1"));
    st->bindAll({checksum});
    if (!st->step())
        return std::nullopt;
    return EarlierImport{st->value(0).toLongLong(), st->value(1).toDateTime(), st->value(3).toLongLong(),
                         st->value(2).toString()};
}

QString earlierImportText(const QString& path, const EarlierImport& earlier)
{
    const QString name = QFileInfo(path).fileName();
    const QString before = QFileInfo(earlier.fileName).fileName();
    const QString what =
        before.isEmpty() || before == name ? name : QStringLiteral("%1, the same content as %2,").arg(name, before);
    return QStringLiteral("%1 was imported on %2 as run %3 (%4).")
        .arg(what, earlier.date.toString(QStringLiteral("MM/dd/yyyy")))
        .arg(earlier.runId)
        .arg(drafts(earlier.drafts));
}

qint64 ImportUndo::lastRun() const
{
    return m_db.scalar(QStringLiteral("select max(RunID) from ImportRuns where UndoneDate is null")).toLongLong();
}

UndoResult ImportUndo::undo(qint64 runId)
{
    requireCommandRight(m_context.account, CommandId::FileImport);
    const QString run = QString::number(runId);
    Transaction transaction(m_db);
    const QVariant undone =
        m_db.scalar(QStringLiteral("select coalesce(UndoneDate, '') from ImportRuns where RunID = ?"), {runId});
    if (!undone.isValid())
        return {false, 0, QStringLiteral("There is no import run %1.").arg(run)};
    if (!undone.toString().isEmpty())
        return {false, 0, QStringLiteral("Import run %1 was undone already.").arg(run)};

    QList<qint64> ids;
    QList<qint64> printed;
    auto st = m_db.prepare(QStringLiteral("select d.CheckID, c.Printed, d.Printed from ImportedDrafts d inner join "
                                          "Checks c on c.CheckID = d.CheckID where d.RunID = ? order by d.CheckID"));
    st->bind(1, runId);
    while (st->step()) {
        ids.append(st->int64(0));
        // Printed since the import: it was not printed when it came in.
        if (st->value(1).toBool() && !st->value(2).toBool())
            printed.append(st->int64(0));
    }
    if (!printed.isEmpty())
        return {false, 0,
                QStringLiteral("Import run %1 was not undone: drafts printed since the import: %2.")
                    .arg(run, draftList(printed))};

    // Archived as a delete archives: a draft number already in the archive keeps its first copy.
    m_db.execute(QStringLiteral("insert into Checks_Deleted select * from Checks where CheckID in (select CheckID "
                                "from ImportedDrafts where RunID = ?) and CheckID not in (select CheckID from "
                                "Checks_Deleted)"),
                 {runId});
    for (qint64 id : ids)
        WriteUserLog(m_context, logaction::Delete, QString::number(id));
    m_db.execute(QStringLiteral("delete from Checks where CheckID in (select CheckID from ImportedDrafts where "
                                "RunID = ?)"),
                 {runId});
    m_db.execute(QStringLiteral("update ImportRuns set UndoneDate = ? where RunID = ?"),
                 {us::toStorage(nowToSecond()), runId});
    transaction.commit();
    return {true, ids.size(), QStringLiteral("Import run %1 undone: %2 removed.").arg(run, drafts(ids.size()))};
}

bool ImportUndo::undoLast()
{
    requireCommandRight(m_context.account, CommandId::FileImport);
    Prompter& asker = m_context.prompter;
    const qint64 run = lastRun();
    if (run == 0) {
        asker.inform(nothingToUndoMessage(), title());
        return false;
    }
    const qint64 left =
        m_db.scalar(QStringLiteral("select count(*) from ImportedDrafts where RunID = ?"), {run}).toLongLong();
    if (!asker.askRisky(QStringLiteral("Remove the %1 of import run %2?").arg(drafts(left)).arg(run), title()))
        return false;
    const UndoResult result = undo(run);
    asker.inform(result.message, title(), result.undone ? Icon::Information : Icon::Exclamation);
    return result.undone;
}

} // namespace vellora
