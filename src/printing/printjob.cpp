#include "printing/printjob.h"

#include "common/errortext.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "printing/clearband.h"
#include "printing/printqueue.h"
#include "printing/processingcode.h"
#include "printing/rowswithvalues.h"
#include "security/userlog.h"
#include "security/usersession.h"

#include <algorithm>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <stdexcept>

namespace vellora {

namespace {

const QString kCheckError = QStringLiteral("Check Error");

// The file name: what follows the last separator (either kind, as paths come from both worlds).
QString fileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString yn(bool flag)
{
    return flag ? QStringLiteral("Y") : QStringLiteral("N");
}

// Ends the job with the message of the errors met after the rows were composed.
PrintOutcome aborted(Prompter& prompter, const QString& marker, const std::exception& error)
{
    prompter.message(marker + u' ' + QString::number(errorNumber(error)) + u':' + errorDescription(error) +
                         QStringLiteral(" - Aborting."),
                     kCheckError, Icon::Critical, Buttons::Ok);
    return {PrintEnd::Failed, {}, {}};
}

// Whether a printer's calibration profile keeps everything a check carries on the check: each MICR
// character of the job's lines and each text box of the face, moved as the profile moves them. The text of
// the refusal, naming the furthest stray and by how much, or an empty text.
QString calibrationFault(const CalibrationProfile& profile, const ReportTemplate& report, const QStringList& micrLines)
{
    constexpr double kCharacterWidth = 0.091; // the widest E-13B character
    constexpr double kCharacterHeight = 0.117;
    constexpr double kSlack = 0.0005;
    const QTransform transform = calibrationTransform(profile, 1, 1);
    double worst = kSlack;
    QString what;
    const auto consider = [&](const QRectF& drawn, const QRectF& check, const QString& name) {
        const QRectF moved = transform.mapRect(drawn);
        const double off = std::max({check.left() - moved.left(), moved.right() - check.right(),
                                     check.top() - moved.top(), moved.bottom() - check.bottom()});
        if (off > worst) {
            worst = off;
            what = name;
        }
    };
    const QList<QRectF> checks = checkAreasOnPage(report);
    for (qsizetype slot = 0; slot < checks.size(); ++slot) {
        const QRectF& check = checks.at(slot);
        const double bandTop = report.pageHeader.height + double(slot) * report.detail.height;
        for (const ReportItem& item : report.detail.items) {
            const QRectF area = item.rect.normalized().translated(0, bandTop);
            if (item.kind == ReportItem::Kind::Text && check.contains(area.center())) {
                consider(area, check, QStringLiteral("text \"%1\"").arg(item.name));
            } else if (item.kind == ReportItem::Kind::Micr) {
                const double baseline = area.bottom() - ReportRenderer::kMicrBaseline;
                for (const QString& line : micrLines) {
                    const QList<int> positions = ReportRenderer::micrPositions(line);
                    for (qsizetype i = 0; i < line.size(); ++i) {
                        if (line.at(i).isSpace())
                            continue;
                        const double right = ReportRenderer::micrCellRight(area.right(), positions.at(i));
                        consider(QRectF(right - kCharacterWidth, baseline - kCharacterHeight, kCharacterWidth,
                                        kCharacterHeight),
                                 check, QStringLiteral("MICR line"));
                    }
                }
            }
        }
    }
    if (what.isEmpty())
        return {};
    return QStringLiteral("The calibration profile \"%1\" moves the %2 %3 in off the check.  Nothing was printed.")
        .arg(profile.name, what)
        .arg(worst, 0, 'f', 3);
}

} // namespace

bool PdfTarget::print(const std::function<RenderResult(QPagedPaintDevice&)>& paint)
{
    // The file appears whole or not at all, and only for its owner: it carries account and routing
    // numbers, and a killed job must not leave half a draft behind or spoil the file it would replace.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(("cannot write " + m_path + ": " + file.errorString()).toStdString());
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Vellora"));
        writer.setResolution(600);
        paint(writer);
    }
    // The file's own buffer goes out before the commit, which would not tell why it failed (a full disk).
    if (!file.flush() || !file.commit())
        throw std::runtime_error(("cannot write " + m_path + ": " + file.errorString()).toStdString());
    return true;
}

bool PdfTarget::discard()
{
    return QFile::remove(m_path) || !QFileInfo::exists(m_path);
}

bool reportFilesValid(const QString& checkReportPath, const QString& registerReportPath)
{
    return fileNameOf(registerReportPath).compare(QLatin1String("REGISTER.RPT"), Qt::CaseInsensitive) == 0 &&
           fileNameOf(checkReportPath).compare(QLatin1String("CHECK50.RPT"), Qt::CaseInsensitive) == 0;
}

QString reportFolder(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut < 0 ? path : path.left(cut + 1);
}

CommandId printCommandOf(FaceKind kind)
{
    switch (kind) {
    case FaceKind::Blank:
        return CommandId::PrintBlank;
    case FaceKind::Invoice:
        return CommandId::PrintInvoice;
    case FaceKind::Register:
        return CommandId::PrintRegister;
    case FaceKind::Draft:
        break;
    }
    return CommandId::PrintCheck;
}

QString templateFor(FaceKind kind, const PrintSettings& settings)
{
    switch (kind) {
    case FaceKind::Invoice:
        return reportFolder(settings.checkReportPath) + QStringLiteral("Invoice50.rpt");
    case FaceKind::Blank:
        return reportFolder(settings.checkReportPath) + QStringLiteral("b_check50.rpt");
    case FaceKind::Register:
        return settings.registerReportPath;
    case FaceKind::Draft:
        break;
    }
    return settings.checkReportPath;
}

QStringList sectionFontsFor(const PrintSettings& s)
{
    const QString all[] = {QStringLiteral("DETAIL.0.0;") + s.reportFontName + QStringLiteral(";11;N;") +
                               yn(s.reportFontBold) + QStringLiteral(";N;N"),
                           QStringLiteral("DETAIL.0.2;") + s.reportFontName + QStringLiteral(";10;N;") +
                               yn(s.reportFontBold) + QStringLiteral(";N;N"),
                           QStringLiteral("DETAIL.0.3;") + s.sigFontName + u';' + QString::number(s.sigFontSize) +
                               QStringLiteral(";N;N;N;N"),
                           QStringLiteral("DETAIL.0.5;") + s.micrFontName + u';' + QString::number(s.micrFontSize) +
                               QStringLiteral(";N;") + yn(s.micrFontBold) + QStringLiteral(";N;N")};
    // A font the options leave unset (no name or no size) keeps the template's own.
    QStringList fonts;
    for (const QString& text : all) {
        const QStringList parts = text.split(u';');
        if (!parts[1].trimmed().isEmpty() && parts[2].toDouble() > 0)
            fonts << text;
    }
    return fonts;
}

ReportTemplate loadTemplateFor(FaceKind kind, const PrintSettings& settings)
{
    ReportTemplate report = ReportTemplate::load(templateFor(kind, settings));
    applyStockLayout(report, settings.stockLayout);
    return report;
}

PrintJob::PrintJob(const WorkContext& context, PrintSettings settings)
    : m_context(context), m_settings(std::move(settings))
{
}

void PrintJob::mark(const QString& marker)
{
    m_marker = marker;
    if (m_stepListener)
        m_stepListener(m_marker);
}

PrintOutcome PrintJob::run(const PrintRequest& request, PrintTarget& target)
{
    const FaceKind kind = faceKindOf(request.kindText);
    requireCommandRight(m_context.account, printCommandOf(kind));
    if (request.ids.isEmpty()) {
        m_context.prompter.message(QStringLiteral("No checks to print!"), QStringLiteral("Print Error"), Icon::None,
                                   Buttons::Ok);
        return {PrintEnd::NoRecords, {}, {}};
    }
    // A record named twice is still one draft: printing it twice would put two checks of the same
    // number in the payer's hands.
    PrintRequest once = request;
    once.ids.clear();
    QSet<qint64> seen;
    for (const qint64 id : request.ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            once.ids << id;
        }
    }
    // Drafts and invoices are held for this job alone; a blank check or a listing marks nothing, and its job
    // is only registered, so that its rows are its own.
    DraftClaims claims(m_context.db, DraftWork::Print, m_context.account.userName());
    const bool holds = kind == FaceKind::Draft || kind == FaceKind::Invoice;
    const QList<qint64> taken =
        claims.claim(holds ? once.ids : QList<qint64>(), holds ? request.stillQualifies : QString());
    QList<qint64> heldElsewhere;
    if (holds) {
        const QSet<qint64> ours(taken.cbegin(), taken.cend());
        for (const qint64 id : std::as_const(once.ids))
            if (!ours.contains(id))
                heldElsewhere << id;
        once.ids = taken;
        for (const QString& line : claims.heldElsewhere())
            m_context.prompter.inform(line);
        if (const qint64 changed = claims.noLongerQualifying(); changed > 0)
            m_context.prompter.inform(
                changed == 1 ? QStringLiteral("1 draft was printed or changed meanwhile: left out")
                             : QStringLiteral("%1 drafts were printed or changed meanwhile: left out").arg(changed));
        if (once.ids.isEmpty()) {
            m_context.prompter.message(QStringLiteral("No checks to print!"), QStringLiteral("Print Error"), Icon::None,
                                       Buttons::Ok);
            PrintOutcome none{PrintEnd::NoRecords, {}, {}};
            none.heldElsewhere = heldElsewhere;
            return none;
        }
    }
    if (kind == FaceKind::Draft && !guard(once))
        return {PrintEnd::Cancelled, {}, {}};
    m_claims = &claims;
    m_jobId = claims.jobId();
    for (;;) {
        bool reconnect = false;
        m_numbers.clear();
        m_refused.clear();
        PrintOutcome outcome;
        try {
            outcome = attempt(once, target, reconnect);
        } catch (...) {
            m_claims = nullptr;
            throw;
        }
        outcome.refused = m_refused;
        outcome.heldElsewhere = heldElsewhere;
        if (!reconnect) {
            m_claims = nullptr;
            return outcome;
        }
    }
}

// The drafts held for the job that went out before, or repeat another draft's check number, go on only by
// the operator's word. False when the job ends here.
bool PrintJob::guard(PrintRequest& request)
{
    Guarded kept =
        confirmReprints(m_context.db, m_context.prompter, request.ids, request.reprint, QStringLiteral("--reprint"));
    if (!kept.refused)
        kept = confirmRepeatedNumbers(m_context.db, m_context.prompter, kept.ids, request.repeatedNumber,
                                      GuardedWork::Print, QStringLiteral("--allow-duplicate-number"));
    if (kept.refused || kept.ids.isEmpty())
        return false;
    request.ids = kept.ids;
    return true;
}

PrintOutcome PrintJob::attempt(const PrintRequest& request, PrintTarget& target, bool& reconnect)
{
    const FaceKind kind = faceKindOf(request.kindText);
    Connection db;
    std::optional<Transaction> rows;
    // Decides what an error of the composition stage does; true goes on with the next record.
    const auto composeError = [&](const std::exception& error, bool inRecord) -> std::optional<PrintOutcome> {
        if (const auto* refused = dynamic_cast<const PromptRefused*>(&error))
            throw *refused;
        if (errorNumber(error) == dberr::NotAllowedClosed) {
            const Answer answer =
                m_context.prompter.message(QStringLiteral("Database connection currupted - reconnect?"),
                                           QStringLiteral("ODBC/OLE Error"), Icon::Critical, Buttons::OkCancel);
            reconnect = answer == Answer::Ok;
            return PrintOutcome{PrintEnd::Cancelled, {}, {}};
        }
        const Answer answer = m_context.prompter.message(
            m_marker + QStringLiteral(" Error ") + QString::number(errorNumber(error)) + u':' +
                errorDescription(error) + u'\n' + QStringLiteral("Skip this check and continue?"),
            kCheckError, Icon::Critical, Buttons::OkCancel);
        // Outside a record there is nothing to skip: the job ends.
        if (answer == Answer::Ok && inRecord)
            return std::nullopt;
        return PrintOutcome{PrintEnd::Cancelled, {}, {}};
    };

    QList<qint64> toMark;
    try {
        mark(QStringLiteral("Locate Report Files:"));
        if (!reportFilesValid(m_settings.checkReportPath, m_settings.registerReportPath)) {
            m_context.prompter.message(QStringLiteral("Invalid report files selected.  Please check location."),
                                       QStringLiteral("Report File Error"), Icon::Critical, Buttons::Ok);
            return {PrintEnd::BadReportFiles, {}, {}};
        }
        mark(QStringLiteral("Database Connect 1:"));
        db.openFile(m_context.db.path(), databasePassword());
        mark(QStringLiteral("Temp Database Clear:"));
        // A try after a reconnect starts from no rows; those of jobs that are gone went when this one
        // claimed its drafts.
        db.execute(QStringLiteral("DELETE FROM TChecks WHERE JobID = ?"), {m_jobId});
        mark(QStringLiteral("Database Connect 2:"));
        if (request.walk == PrintWalk::Current)
            mark(QStringLiteral("Database Refresh 1:"));
        mark(QStringLiteral("Database Open 1:"));
        rows.emplace(db);
        mark(QStringLiteral("Database Validation 1:"));
        bool detail = false;
        if (kind == FaceKind::Draft) {
            if (request.detail) {
                detail = *request.detail;
            } else {
                const Answer answer =
                    m_context.prompter.message(QStringLiteral("Print detail below check?"),
                                               QStringLiteral("Print Options"), Icon::Question, Buttons::YesNoCancel);
                if (answer == Answer::Cancel)
                    return {PrintEnd::Cancelled, {}, {}};
                detail = answer == Answer::Yes;
            }
        }
        // Only the faces that carry a MICR line get the code; an invoice or a listing has none.
        const bool code = m_settings.externalProcessingCode && (kind == FaceKind::Draft || kind == FaceKind::Blank);
        DraftFaceComposer composer(
            db, m_context.prompter,
            {kind, m_settings.sigColor, m_settings.checkColor, detail, code, m_settings.badRouting, m_jobId});
        composer.onStep([this](const QString& marker) { mark(marker); });

        if (request.walk == PrintWalk::Current) {
            const qint64 id = request.ids.first();
            const int format = db.scalar(QStringLiteral("SELECT Format FROM Checks WHERE CheckID = ?"), {id}).toInt();
            if (format == 2 && kind != FaceKind::Invoice) {
                m_context.prompter.message(QStringLiteral("Sorry - you can't print a check for a credit card record."),
                                           QStringLiteral("Report Error"), Icon::Critical, Buttons::Ok);
                return {PrintEnd::CreditCard, {}, {}};
            }
            mark(QStringLiteral("CreateCheck1"));
            try {
                const FaceResult face = composer.compose(id, QString());
                if (face.composed()) {
                    mark(QStringLiteral("TableUpdate"));
                    m_numbers.insert(id, QString());
                    if (kind != FaceKind::Invoice)
                        toMark << id;
                } else if (!face.reason.isEmpty()) {
                    m_refused << id;
                }
            } catch (const std::exception& error) {
                if (auto end = composeError(error, true))
                    return *end;
            }
        } else {
            const bool selected = request.walk == PrintWalk::Selected;
            int n = 0;
            for (const qint64 id : request.ids) {
                ++n;
                const QString number = QString::number(n);
                mark((selected ? QStringLiteral("CreateCheck_S-") : QStringLiteral("CreateCheck2-")) + number + u':');
                try {
                    const FaceResult face = composer.compose(id, number);
                    mark((selected ? QStringLiteral("TableNav_S-") : QStringLiteral("TableNav2-")) + number + u':');
                    if (face.composed())
                        m_numbers.insert(id, number);
                    else if (!face.reason.isEmpty())
                        m_refused << id;
                    if (face.composed() && (selected || kind != FaceKind::Invoice))
                        toMark << id;
                } catch (const std::exception& error) {
                    if (auto end = composeError(error, true))
                        return *end;
                }
            }
        }
        rows->commit();
        rows.reset();
    } catch (const std::exception& error) {
        if (auto end = composeError(error, false))
            return *end;
    }
    // A register listing is not the drafts themselves: it leaves them to be printed.
    if (kind == FaceKind::Register)
        toMark.clear();
    return output(request, target, db, kind, toMark);
}

// A check whose payee, amount or words would not show whole on its face is left out, never printed cut:
// its row goes and it is not marked. An invoice or a register listing shrinks what it must and leaves
// nothing out.
void PrintJob::leaveOutUnfit(Connection& db, FaceKind kind, QList<qint64>& toMark)
{
    if ((kind != FaceKind::Draft && kind != FaceKind::Blank) || !QFileInfo(templateFor(kind, m_settings)).isFile())
        return;
    RenderOptions options;
    if (kind == FaceKind::Draft)
        options.sectionFonts = sectionFontsFor(m_settings);
    const ReportRenderer renderer(loadTemplateFor(kind, m_settings), options);
    QList<std::pair<qint64, QStringList>> unfit;
    {
        TChecksRows rows(db, m_jobId);
        QVariantMap row;
        while (rows.next(row)) {
            const QStringList items = renderer.unfitItems(row);
            if (!items.isEmpty())
                unfit.append({row.value(QStringLiteral("CheckID")).toLongLong(), items});
        }
    }
    for (const auto& [id, items] : unfit) {
        const QString number = m_numbers.value(id);
        const QString payee =
            db.scalar(QStringLiteral("SELECT CheckName FROM TChecks WHERE CheckID = ? AND JobID = ?"), {id, m_jobId})
                .toString();
        const QString who = number.isEmpty() ? payee : QStringLiteral("Record %1 (%2)").arg(number, payee);
        m_context.prompter.inform(who + QStringLiteral(": The ") + items.join(QStringLiteral(", the ")) +
                                  (items.size() == 1 ? QStringLiteral(" does") : QStringLiteral(" do")) +
                                  QStringLiteral(" not fit on the check.  No check printed."));
        db.execute(QStringLiteral("DELETE FROM TChecks WHERE CheckID = ? AND JobID = ?"), {id, m_jobId});
        toMark.removeAll(id);
        m_refused << id;
    }
}

PrintOutcome PrintJob::output(const PrintRequest&, PrintTarget& target, Connection& db, FaceKind kind,
                              QList<qint64> toMark)
{
    try {
        mark(QStringLiteral("Database Validation 2:"));
        leaveOutUnfit(db, kind, toMark);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM TChecks WHERE JobID = ?"), {m_jobId}).toLongLong() == 0) {
            m_context.prompter.message(QStringLiteral("No checks to print!"), kCheckError, Icon::Critical, Buttons::Ok);
            return {PrintEnd::NothingComposed, {}, {}};
        }
        mark(QStringLiteral("Database Close 1:"));
        mark(QStringLiteral("CRep1"));
        try {
            if (!target.choose())
                return {PrintEnd::NoPrinter, {}, {}};
        } catch (const PrintRefused& refused) {
            m_context.prompter.message(QString::fromStdString(refused.what()), kCheckError, Icon::Critical,
                                       Buttons::Ok);
            return {PrintEnd::NoPrinter, {}, {}};
        }
        mark(QStringLiteral("CRep2"));
        switch (kind) {
        case FaceKind::Invoice:
            mark(QStringLiteral("CRep3"));
            break;
        case FaceKind::Blank:
            mark(QStringLiteral("CRep4"));
            break;
        case FaceKind::Register:
            mark(QStringLiteral("CRep5"));
            break;
        case FaceKind::Draft:
            mark(QStringLiteral("CRep6"));
            break;
        }
        const QString path = templateFor(kind, m_settings);
        if (!QFileInfo(path).isFile()) {
            m_context.prompter.message(QStringLiteral("There is no valid report template at ") + u'\n' + path + u'\n' +
                                           QStringLiteral("Please enter the correct report location") + u'\n' +
                                           QStringLiteral("on Vellora the Options page."),
                                       QStringLiteral("Missing Report File"), Icon::None, Buttons::Ok);
            return {PrintEnd::MissingTemplate, {}, {}};
        }
        RenderOptions options;
        if (kind == FaceKind::Draft) {
            options.sectionFonts = sectionFontsFor(m_settings);
            options.marginLeft = m_settings.marginLeft;
            options.marginTop = m_settings.marginTop;
        }
        options.calibration = target.calibration();
        options.progress = m_progress;
        options.cancelled = m_cancelled;
        ReportTemplate report = loadTemplateFor(kind, m_settings);
        const bool checks = kind == FaceKind::Draft || kind == FaceKind::Blank;
        QStringList lines;
        if (checks) {
            auto micr = db.prepare(QStringLiteral("SELECT MICR FROM TChecks WHERE JobID = ?"));
            micr->bindAll({m_jobId});
            while (micr->step())
                lines << micr->value(0).toString();
        }
        // A printer that cannot print where the MICR line goes would cut it or have its driver move the page:
        // said before any stock is spent.
        const QSizeF page = report.pageSize.size(QPageSize::Inch);
        if (const std::optional<PrinterMargins> margins = checks ? target.printerMargins(page) : std::nullopt) {
            QList<QRectF> areas = checkAreasOnPage(report);
            for (QRectF& area : areas)
                area.translate(options.marginLeft / 1440.0, options.marginTop / 1440.0);
            const QString fault = marginFault(target.printerName(), *margins, page, areas, lines);
            if (!fault.isEmpty() &&
                m_context.prompter.message(fault + QStringLiteral("\nPrint anyway?"), QStringLiteral("Printer Margins"),
                                           Icon::Exclamation, Buttons::YesNo) != Answer::Yes)
                return {PrintEnd::Cancelled, {}, {}};
        }
        if (options.calibration) {
            const QString fault = calibrationFault(*options.calibration, report, lines);
            if (!fault.isEmpty()) {
                m_context.prompter.message(fault, kCheckError, Icon::Critical, Buttons::Ok);
                return {PrintEnd::Failed, {}, {}};
            }
        }
        if (m_settings.warnAboutClearBand)
            warnAboutClearBandOnce(m_context.prompter, report);
        ReportRenderer renderer(std::move(report), options);
        mark(QStringLiteral("CRep7"));
        QVariantMap jobValues;
        if (m_settings.externalProcessingCode && (kind == FaceKind::Draft || kind == FaceKind::Blank))
            jobValues.insert(kProcessingCodeColumn, QString(QChar(kRemotelyCreatedCode)));
        RenderResult result;
        bool handedOver = false;
        try {
            handedOver = target.print([&](QPagedPaintDevice& device) {
                TChecksRows source(db, m_jobId);
                RowsWithValues rows(source, jobValues);
                result = renderer.render(device, rows);
                return result;
            });
        } catch (const PrintRefused& refused) {
            m_context.prompter.message(QString::fromStdString(refused.what()) +
                                           QStringLiteral("\nNothing was marked printed."),
                                       kCheckError, Icon::Critical, Buttons::Ok);
            return {PrintEnd::Failed, {}, result};
        }
        if (!handedOver || result.cancelled) {
            // A file of a cancelled job would show drafts that were never marked.
            if (handedOver)
                target.discard();
            return {PrintEnd::NoPrinter, {}, result};
        }
        mark(QStringLiteral("Database Refresh 2:"));
        // From here on the output is out: whatever fails, what is on disk and what is marked must agree.
        QList<qint64> wentOut;
        try {
            {
                auto rows = db.prepare(QStringLiteral("SELECT CheckID FROM TChecks WHERE JobID = ? ORDER BY rowid"));
                rows->bindAll({m_jobId});
                while (rows->step())
                    wentOut << rows->value(0).toLongLong();
            }
            Transaction marking(db);
            record(db, toMark, wentOut, true);
            marking.commit();
        } catch (const std::exception& error) {
            return unrecorded(target, toMark, wentOut, result, error);
        }
        PrintOutcome printed{PrintEnd::Printed, toMark, result};
        printed.queueJob = target.queueJob();
        if (printed.queueJob) {
            // The marks stand once the queue took the job; a failure it reports soon after is said, so the
            // clerk looks at what came out before printing those drafts again.
            const QueueJobStatus status =
                printqueue::await(*printed.queueJob, std::chrono::seconds(m_settings.queueWaitSeconds), m_cancelled);
            if (status.failed()) {
                printed.queueFailed = true;
                m_context.prompter.message(printqueue::failureReport(*printed.queueJob, status, toMark), kCheckError,
                                           Icon::Critical, Buttons::Ok);
            }
        }
        return printed;
    } catch (const PromptRefused&) {
        throw; // the command line's refusal of a question ends the command with its own words
    } catch (const std::exception& error) {
        return aborted(m_context.prompter, m_marker, error);
    }
}

// What went out is recorded at once: the marks, a PRINT entry per draft and the end of the claims.
void PrintJob::record(Connection& db, const QList<qint64>& toMark, const QList<qint64>& wentOut, bool confirm)
{
    auto update = db.prepare(QStringLiteral("UPDATE Checks SET Printed = TRUE WHERE CheckID = ?"));
    for (const qint64 id : toMark) {
        update->reset();
        update->bindAll({id});
        update->step();
    }
    update->reset();
    WriteUserLogs(db, m_context.account, logaction::Print, wentOut);
    if (m_claims != nullptr)
        m_claims->releaseIn(db, confirm);
}

// The marks could not be committed. A file goes, so that what is on disk and what is marked agree; pages
// a printer took are named, and may be marked now.
PrintOutcome PrintJob::unrecorded(PrintTarget& target, const QList<qint64>& toMark, const QList<qint64>& wentOut,
                                  RenderResult result, const std::exception& error)
{
    const QString cause = errorDescription(error);
    if (target.discard()) {
        m_context.prompter.message(QStringLiteral("The drafts could not be marked printed: ") + cause +
                                       QStringLiteral("\nThe PDF was removed: nothing was marked printed."),
                                   kCheckError, Icon::Critical, Buttons::Ok);
        return {PrintEnd::Failed, {}, result};
    }
    QStringList names;
    for (const qint64 id : toMark)
        names << QString::number(id);
    const QString which =
        toMark.isEmpty() ? QString() : QStringLiteral("\nRecords ") + names.join(QStringLiteral(", "));
    if (toMark.isEmpty()) {
        m_context.prompter.message(QStringLiteral("The printing could not be logged: ") + cause, kCheckError,
                                   Icon::Critical, Buttons::Ok);
        return {PrintEnd::Failed, {}, result};
    }
    const Answer answer = m_context.prompter.message(
        QStringLiteral("These drafts went to the printer but could not be marked printed: ") + cause + which +
            QStringLiteral("\nMark them printed now?"),
        kCheckError, Icon::Critical, Buttons::YesNo);
    if (answer == Answer::Yes) {
        try {
            Connection again;
            again.openFile(m_context.db.path(), databasePassword());
            Transaction marking(again);
            // The pages are out: they are marked whoever holds the drafts now.
            record(again, toMark, wentOut, false);
            marking.commit();
            return {PrintEnd::Printed, toMark, result};
        } catch (const std::exception& again) {
            m_context.prompter.message(QStringLiteral("The drafts are still not marked printed: ") +
                                           errorDescription(again) + which,
                                       kCheckError, Icon::Critical, Buttons::Ok);
        }
    }
    PrintOutcome outcome{PrintEnd::Failed, {}, result};
    outcome.unmarked = toMark;
    return outcome;
}

} // namespace vellora
