#include "deposit/depositjob.h"

#include "common/clock.h"
#include "common/money.h"
#include "data/connection.h"
#include "data/draftclaims.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "deposit/businessday.h"
#include "deposit/checkimages.h"
#include "deposit/depositprofile.h"
#include "deposit/tiffimage.h"
#include "printing/processingcode.h"
#include "register/draftguards.h"
#include "security/commandrights.h"
#include "security/userlog.h"
#include "security/usersession.h"

#include <future>
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace vellora {

namespace {

const QString kTitle = QStringLiteral("Electronic Deposit");
// The widest amount an item's ten-place field carries, in cents.
constexpr qint64 kMaxItemCents = 9'999'999'999;

} // namespace

QList<EarlierDeposit> earlierDeposits(Connection& db, const QList<qint64>& ids)
{
    QList<EarlierDeposit> found;
    auto st = db.prepare(QStringLiteral(
        "SELECT DepositDate, FileName FROM DepositedDrafts WHERE CheckID = ? ORDER BY DepositID DESC LIMIT 1"));
    for (const qint64 id : ids) {
        st->reset();
        st->bindAll({id});
        if (st->step())
            found.append({id, st->value(0).toDateTime(), st->value(1).toString()});
    }
    st->reset();
    return found;
}

DepositPreview previewDeposit(Connection& db, const QList<qint64>& ids)
{
    DepositPreview preview;
    Money total;
    auto st = db.prepare(QStringLiteral("SELECT Amount, Printed, CheckNumber, (SELECT COUNT(*) FROM DepositedDrafts d "
                                        "WHERE d.CheckID = Checks.CheckID) FROM Checks WHERE CheckID = ?"));
    QSet<qint64> seen;
    for (const qint64 id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        st->reset();
        st->bindAll({id});
        if (!st->step())
            continue;
        ++preview.count;
        total += Money::fromVariant(st->value(0)).value_or(Money());
        preview.unprinted += st->value(1).toBool() ? 0 : 1;
        preview.withoutNumber += st->value(2).toLongLong() > 0 ? 0 : 1;
        preview.depositedBefore += st->value(3).toLongLong() > 0 ? 1 : 0;
    }
    st->reset();
    preview.total = total.tenThousandths();
    return preview;
}

QString DepositPreview::text(const QString& profile) const
{
    const auto drafts = [](qint64 n) {
        return n == 1 ? QStringLiteral("1 draft") : QStringLiteral("%1 drafts").arg(n);
    };
    QStringList lines{QStringLiteral("%1, total %2, %3 to the bank of %4.")
                          .arg(drafts(count), Money::fromTenThousandths(total).currency(),
                               count == 1 ? QLatin1String("goes") : QLatin1String("go"), profile)};
    if (unprinted > 0)
        lines << QStringLiteral("%1 of them %2 not printed.")
                     .arg(unprinted)
                     .arg(unprinted == 1 ? QLatin1String("is") : QLatin1String("are"));
    if (withoutNumber > 0)
        lines << QStringLiteral("%1 of them %2 no check number.")
                     .arg(withoutNumber)
                     .arg(withoutNumber == 1 ? QLatin1String("has") : QLatin1String("have"));
    if (depositedBefore > 0)
        lines << QStringLiteral("%1 of them %2 deposited before.")
                     .arg(depositedBefore)
                     .arg(depositedBefore == 1 ? QLatin1String("was") : QLatin1String("were"));
    return lines.join(u'\n');
}

DepositJob::DepositJob(const WorkContext& context, PrintSettings settings)
    : m_context(context), m_settings(std::move(settings))
{
}

DepositOutcome DepositJob::run(const DepositRequest& request)
{
    requireCommandRight(m_context.account, CommandId::FileDeposit);
    Prompter& prompter = m_context.prompter;
    Connection& db = m_context.db;
    DepositOutcome outcome;

    // A draft named twice is still one item: the bank would take it twice.
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const qint64 id : request.ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    if (ids.isEmpty()) {
        prompter.message(QStringLiteral("No drafts to deposit."), kTitle, Icon::None, Buttons::Ok);
        outcome.end = DepositEnd::NoRecords;
        return outcome;
    }
    std::optional<DepositProfile> profile = depositprofiles::find(db, request.profile);
    if (!profile) {
        prompter.message(QStringLiteral("There is no deposit profile named \"%1\".").arg(request.profile), kTitle,
                         Icon::Critical, Buttons::Ok);
        outcome.end = DepositEnd::NoProfile;
        return outcome;
    }
    // A profile kept before its names were checked (a control character, say) does not reach a file.
    if (const QString fault = depositProfileFault(*profile); !fault.isEmpty()) {
        prompter.message(QStringLiteral("The deposit profile \"%1\" cannot be used: %2").arg(request.profile, fault),
                         kTitle, Icon::Critical, Buttons::Ok);
        outcome.end = DepositEnd::NoProfile;
        return outcome;
    }
    // The drafts are this job's alone until it ends: a deposit running beside it takes none of them, and
    // whether one was deposited before is asked once it is held.
    DraftClaims claims(db, DraftWork::Deposit, m_context.account.userName());
    ids = claims.claim(ids);
    for (const QString& line : claims.heldElsewhere())
        prompter.inform(line);
    if (ids.isEmpty()) {
        prompter.message(QStringLiteral("No drafts to deposit."), kTitle, Icon::None, Buttons::Ok);
        outcome.end = DepositEnd::NoRecords;
        return outcome;
    }
    if (!request.again) {
        const QList<EarlierDeposit> earlier = earlierDeposits(db, ids);
        if (!earlier.isEmpty()) {
            QStringList lines;
            for (const EarlierDeposit& e : earlier)
                lines << QStringLiteral("Record %1 was deposited on %2 in %3.")
                             .arg(e.checkId)
                             .arg(e.date.toString(QStringLiteral("MM/dd/yyyy hh:mm")), e.file);
            prompter.message(lines.join(u'\n') + QStringLiteral("\nNothing was deposited: a draft goes to the bank "
                                                                "again only when it is re-presented on purpose."),
                             kTitle, Icon::Critical, Buttons::Ok);
            outcome.end = DepositEnd::AlreadyDeposited;
            return outcome;
        }
    }

    const Guarded kept = confirmRepeatedNumbers(db, prompter, ids, request.repeatedNumber, GuardedWork::Deposit,
                                                QStringLiteral("--allow-duplicate-number"));
    if (kept.refused || kept.ids.isEmpty()) {
        outcome.end = DepositEnd::Cancelled;
        return outcome;
    }
    ids = kept.ids;

    RenderOptions renderOptions;
    renderOptions.sectionFonts = sectionFontsFor(m_settings);
    CheckImager imager(ReportTemplate::load(templateFor(FaceKind::Draft, m_settings)), renderOptions);
    const ReportRenderer fitting(ReportTemplate::load(templateFor(FaceKind::Draft, m_settings)), renderOptions);

    const QDateTime created = nowToSecond();
    // The file is dated as its receiver counts: its zone's time, and the banking day it belongs to.
    const ReceiverTime receiver = receiverTime(created, profile->cutoff, profile->timeZone);
    const QDate businessDate = receiver.businessDate;
    const QString fileName = QFileInfo(request.path).absoluteFilePath();
    const QString jobId = claims.jobId();
    {
        // A file that cannot be written takes no numbers.
        QSaveFile probe(request.path);
        if (!probe.open(QIODevice::WriteOnly))
            throw std::runtime_error(("cannot write " + request.path + ": " + probe.errorString()).toStdString());
        probe.cancelWriting();
    }
    const depositprofiles::FileNumbers numbers =
        depositprofiles::takeFileNumbers(db, *profile, businessDate, static_cast<qint64>(ids.size()));
    outcome.cashLetterId = numbers.cashLetterId;
    outcome.businessDate = businessDate;

    Transaction tx(db);
    DraftFaceComposer composer(db, prompter,
                               {FaceKind::Draft, m_settings.sigColor, m_settings.checkColor, false,
                                m_settings.externalProcessingCode, m_settings.badRouting, jobId});

    IclFileSettings file;
    file.destinationRouting = profile->destinationRouting;
    file.destinationName = profile->destinationName;
    file.originRouting = profile->originRouting;
    file.originName = profile->originName;
    file.eceRouting = profile->eceRouting;
    file.eceName = profile->eceName;
    file.depositAccount = profile->account;
    file.payeeName = profile->businessName;
    file.contactName = profile->contactName;
    file.contactPhone = profile->contactPhone;
    file.standardLevel = profile->standardLevel;
    file.companionDocument = profile->companionDocument;
    file.encoding = profile->encoding;
    file.test = profile->test;
    file.bundleSize = profile->bundleSize;
    file.cashLetterId = outcome.cashLetterId;
    file.fileIdModifier = numbers.fileIdModifier;
    file.created = receiver.created;
    file.businessDate = businessDate;
    file.firstItemSequence = numbers.firstItemSequence;
    IclWriter writer(request.path, file);
    // Every draft of a file carries the same endorsement: its back is made once.
    const QByteArray back =
        encodeGroup4Tiff(imager.back({profile->businessName, profile->account, businessDate}), CheckImager::kDpi);
    if (const QString fault = imageLimitFault(back, false); !fault.isEmpty())
        throw std::runtime_error(("The back of the checks breaks a bank's limits: " + fault).toStdString());

    auto read = db.prepare(QStringLiteral("SELECT * FROM TChecks WHERE JobID = ?"));
    const auto leave = [&](qint64 id, const QString& who, const QString& why) {
        prompter.inform(who + QStringLiteral(": ") + why + QStringLiteral(".  Not deposited."));
        outcome.refused << id;
    };
    // A draft's front is compressed on a thread of its own while the next draft is drawn: the two take
    // about as long, and the file still gets its items in order.
    struct Pending {
        qint64 id = 0;
        QString who;
        QString payee;
        QString checkNumber;
        IclItem item;
        QSize size;
        std::future<QByteArray> front;
    };
    std::optional<Pending> pending;
    const auto finish = [&] {
        if (!pending)
            return;
        Pending p = std::move(*pending);
        pending.reset();
        p.item.front = p.front.get();
        if (const QString fault = imageLimitFault(p.item.front.size(), p.size, CheckImager::kDpi, true);
            !fault.isEmpty()) {
            leave(p.id, p.who, QStringLiteral("Its image breaks a bank's limits: ") + fault);
            return;
        }
        const int bundle = writer.totals().items / profile->bundleSize + 1;
        qint64 sequence = 0;
        try {
            sequence = writer.add(p.item);
        } catch (const IclError& e) {
            leave(p.id, p.who, QString::fromStdString(e.what()).chopped(1));
            return;
        }
        db.execute(QStringLiteral("INSERT INTO DepositedDrafts (CheckID, DepositDate, FileName, ItemSequence, "
                                  "ProfileName) VALUES (?, ?, ?, ?, ?)"),
                   {p.id, created, fileName, sequence, profile->name});
        outcome.deposited << p.id;
        if (m_item)
            m_item({p.id, sequence, p.payee, p.checkNumber, p.item.cents, bundle});
    };
    int n = 0;
    for (const qint64 id : ids) {
        ++n;
        if (m_cancelled && m_cancelled()) {
            outcome.end = DepositEnd::Cancelled;
            return outcome; // the writer drops its file, the transaction its rows
        }
        const FaceResult face = composer.compose(id, QString::number(n));
        if (face.outcome == FaceOutcome::CreditCard) {
            leave(id, QStringLiteral("Record %1").arg(n), QStringLiteral("A credit-card record is no draft"));
            continue;
        }
        if (!face.composed()) {
            outcome.refused << id; // the composer has said why
            continue;
        }
        QVariantMap row;
        read->reset();
        read->bindAll({jobId});
        if (read->step())
            for (int i = 0; i < read->columnCount(); ++i)
                row.insert(read->columnName(i), read->value(i));
        read->reset();
        db.execute(QStringLiteral("DELETE FROM TChecks WHERE JobID = ?"), {jobId});
        if (m_settings.externalProcessingCode)
            row.insert(kProcessingCodeColumn, QString(QChar(kRemotelyCreatedCode)));
        const QString who = QStringLiteral("Record %1 (%2)").arg(n).arg(face.payee);
        const Money amount = Money::fromVariant(row.value(QStringLiteral("Amount"))).value_or(Money());
        if (!(Money() < amount)) {
            leave(id, who, QStringLiteral("A draft for nothing goes to no bank"));
            continue;
        }
        if (amount.tenThousandths() % 100 != 0) {
            leave(id, who, QStringLiteral("The amount has a fraction of a cent"));
            continue;
        }
        if (amount.tenThousandths() / 100 > kMaxItemCents) {
            leave(id, who,
                  QStringLiteral("The amount %1 is more than the %2 an item of a file can carry")
                      .arg(amount.currency(), Money::fromTenThousandths(kMaxItemCents * 100).currency()));
            continue;
        }
        if (const QStringList unfit = fitting.unfitItems(row); !unfit.isEmpty()) {
            leave(id, who,
                  QStringLiteral("The ") + unfit.join(QStringLiteral(", the ")) +
                      QStringLiteral(" would not show whole on the check"));
            continue;
        }
        IclItem item;
        item.micrLine = row.value(QStringLiteral("MICR")).toString();
        // A line the face prints but a file's fields cannot carry (a symbol out of its field) stays out,
        // before anything of it is written.
        try {
            micrFieldsOf(item.micrLine);
        } catch (const IclError& e) {
            leave(id, who, QString::fromStdString(e.what()).chopped(1));
            continue;
        }
        item.cents = amount.tenThousandths() / 100;
        item.back = back;
        const QImage front = imager.front(row);
        finish();
        pending =
            Pending{id,
                    who,
                    face.payee,
                    row.value(QStringLiteral("CheckNumber")).toString(),
                    std::move(item),
                    front.size(),
                    std::async(std::launch::async, [front] { return encodeGroup4Tiff(front, CheckImager::kDpi); })};
        if (m_progress)
            m_progress(n, static_cast<int>(ids.size()));
    }
    finish();
    if (outcome.deposited.isEmpty()) {
        prompter.message(QStringLiteral("No draft could be deposited: no file was written."), kTitle, Icon::Critical,
                         Buttons::Ok);
        outcome.end = DepositEnd::NothingDeposited;
        return outcome;
    }
    WriteUserLogs(db, m_context.account, logaction::Deposit, outcome.deposited);
    claims.releaseIn(db);
    writer.finish();
    try {
        tx.commit();
    } catch (...) {
        // The file says the drafts went; without their marks it must not stay.
        QFile::remove(request.path);
        throw;
    }
    outcome.totals = writer.totals();
    outcome.end = DepositEnd::Deposited;
    return outcome;
}

} // namespace vellora
