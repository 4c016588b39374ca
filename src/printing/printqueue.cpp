/*
 * Sends rendered pages to CUPS printer queues and follows the jobs there. QueueTarget::print has
 * the caller's paint function draw the pages into a temporary PDF, and printqueue::submit hands
 * that file to the destination with the user's and queue's options plus any options the job
 * passes. printqueue::status asks the scheduler over IPP for the job's state and, unless it
 * completed, for its printer's state; await polls status until the job finishes, a time limit
 * passes or the caller cancels. failureReport turns a failed status into the operator's message.
 * marginFault checks each check's MICR band against the printable area the driver reports, and
 * sendTestPage chains the margin check, printing and waiting for the MICR test page.
 */
#include "printing/printqueue.h"

#include "printing/micrtestpage.h"
#include "printing/reportrenderer.h"

#include <algorithm>
#include <cups/cups.h>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <vector>

namespace vellora {

namespace {

// The clear band's height in inches, measured up from the check's bottom edge; marginFault's band
// starts this far above check.bottom().
constexpr double kBandAboveBottom = 5.0 / 8.0; // above a check's bottom edge
// Converts inches to the hundredths of a millimetre CUPS media sizes use: 11 in × 2540 = 27940.
constexpr double kHundredthsMm = 2540.0;       // in an inch
// An overrun no larger than this is not reported; it is also the starting value of marginFault's
// worst overrun.
constexpr double kEdgeSlack = 0.0005;          // a driver's rounding of its own margins

// Two decimals and a unit for messages: 0.25 gives "0.25 in".
QString queueInches(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" in");
}

// The printer's destination with the user's lpoptions over the queue's own; null when there is none.
struct Destination {
    // Owned by this wrapper and freed in the destructor; copying is deleted so the destination is
    // freed exactly once.
    cups_dest_t* dest = nullptr;
    // An empty name passes null, which makes CUPS return the default destination; defaultPrinter
    // depends on this.
    explicit Destination(const QString& printer)
        : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.isEmpty() ? nullptr : printer.toLocal8Bit().constData(),
                                nullptr))
    {
    }
    ~Destination()
    {
        if (dest != nullptr)
            cupsFreeDests(1, dest);
    }
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
};

// The text of the last failed CUPS call; submit reads it directly after cupsPrintFile2 fails,
// before any other CUPS call can replace it.
QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// A job or printer attribute request to the scheduler; the response or null.
ipp_t* ask(ipp_op_t operation, const char* uriName, const QByteArray& uri, const std::vector<const char*>& wanted)
{
    // cupsDoRequest sends and consumes the request; the caller must ippDelete a non-null response.
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()),
                  nullptr, wanted.data());
    return cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
}

// Collects every value of a string attribute, skipping empty ones and "none"; a missing attribute
// gives an empty list.
QStringList texts(ipp_t* response, const char* name)
{
    QStringList values;
    if (ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            const QString value = QString::fromUtf8(ippGetString(attribute, i, nullptr));
            if (!value.isEmpty() && value != QLatin1String("none"))
                values << value;
        }
    }
    return values;
}

} // namespace

// Options that make the queue print the PDF at its own size: one portrait copy, one-sided, with no
// scaling, fitting, mirroring or pages per sheet, so the MICR line lands where it was drawn.
QueueOptions fixedGeometryOptions(const QPageSize& page)
{
    const QSizeF size = page.size(QPageSize::Inch);
    // A size CUPS knows by Qt's key (Letter, Legal, A4) goes by it; any other is given in inches.
    const QByteArray media = page.id() != QPageSize::Custom
                                 ? page.key().toLatin1()
                                 : QByteArray("Custom.") + QByteArray::number(size.width(), 'g', 6) + 'x' +
                                       QByteArray::number(size.height(), 'g', 6) + "in";
    // A custom page of 8.5 by 3.5 inches is named "Custom.8.5x3.5in".
    return {
        {"media", media},         {"orientation-requested", "3"}, // portrait
        {"sides", "one-sided"},   {"copies", "1"},
        {"collate", "true"},      {"multiple-document-handling", "separate-documents-collated-copies"},
        {"number-up", "1"},       {"print-scaling", "none"},
        {"fit-to-page", "false"}, {"fitplot", "false"}, // the older name of fit-to-page, which older filters still read
        {"scaling", "100"},       {"page-set", "all"},
        {"mirror", "false"},
    };
}

// Returns a warning when any check's MICR and clear band reaches into the driver's unprintable
// margins, naming only the edge with the largest overrun; empty when every overrun is within
// kEdgeSlack.
QString marginFault(const QString& printer, const PrinterMargins& margins, const QSizeF& pageInches,
                    const QList<QRectF>& checks, const QStringList& micrLines)
{
    // The furthest MICR character from the check's right edge decides how far left the band must print.
    int furthest = 1;
    for (const QString& line : micrLines) {
        const QList<int> positions = ReportRenderer::micrPositions(line);
        // Spaces do not widen the band; the loop stops at the shorter of the line and its position
        // list.
        for (qsizetype i = 0; i < line.size() && i < positions.size(); ++i)
            if (!line.at(i).isSpace())
                furthest = std::max(furthest, positions.at(i));
    }
    // The printable area in page inches, measured from the page's top-left corner.
    const QRectF printable(margins.left, margins.top, pageInches.width() - margins.left - margins.right,
                           pageInches.height() - margins.top - margins.bottom);
    double worst = kEdgeSlack;
    QString edge;
    for (const QRectF& check : checks) {
        // The furthest cell's right edge minus one pitch is that cell's left edge; the band is
        // never taken wider than the check.
        const double left = ReportRenderer::micrCellRight(check.right(), furthest) - ReportRenderer::kMicrPitch;
        const QRectF band(QPointF(std::max(check.left(), left), check.bottom() - kBandAboveBottom),
                          QPointF(ReportRenderer::micrCellRight(check.right(), 1), check.bottom()));
        // Each value is how far the band lies beyond that edge of the printable area; a negative
        // value means it lies inside.
        const std::pair<double, const char*> outside[] = {
            {printable.left() - band.left(), "left"},
            {band.right() - printable.right(), "right"},
            {printable.top() - band.top(), "top"},
            {band.bottom() - printable.bottom(), "bottom"},
        };
        // For example, a printable left at 0.25 with a band starting at 0.2 gives 0.05 on "left",
        // which beats a 0.01 overrun on "bottom".
        for (const auto& [by, name] : outside) {
            if (by > worst) {
                worst = by;
                edge = QLatin1String(name);
            }
        }
    }
    // No edge was set, so every overrun stayed at or under kEdgeSlack.
    if (edge.isEmpty())
        return {};
    return QStringLiteral("The printer %1 cannot print within %2 of the page's left edge, %3 of its right edge, %4 "
                          "of its top and %5 of its bottom, but the check's MICR band and clear band reach %6 "
                          "into the %7 margin: the printer may cut them off or its driver move the page.")
        .arg(printer, queueInches(margins.left), queueInches(margins.right), queueInches(margins.top),
             queueInches(margins.bottom), queueInches(worst), edge);
}

// The lowercase state word failureReport puts into its message.
QString QueueJobStatus::stateText() const
{
    switch (state) {
    case State::Pending:
        return QStringLiteral("pending");
    case State::Held:
        return QStringLiteral("held");
    case State::Processing:
        return QStringLiteral("processing");
    case State::Stopped:
        return QStringLiteral("stopped");
    case State::Canceled:
        return QStringLiteral("canceled");
    case State::Aborted:
        return QStringLiteral("aborted");
    case State::Completed:
        return QStringLiteral("completed");
    case State::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

namespace printqueue {

QString defaultPrinter()
{
    // An empty name asks CUPS for the default destination.
    const Destination destination{QString()};
    return destination.dest != nullptr ? QString::fromLocal8Bit(destination.dest->name) : QString();
}

bool exists(const QString& printer)
{
    // An empty name is rejected here so that it is not taken to mean the default printer.
    return !printer.isEmpty() && Destination(printer).dest != nullptr;
}

std::optional<PrinterMargins> margins(const QString& printer, const QSizeF& pageInches)
{
    const Destination destination(printer);
    if (destination.dest == nullptr)
        return std::nullopt;
    // The destination's media information, needed for the size lookup and freed straight after it.
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, destination.dest);
    if (info == nullptr)
        return std::nullopt;
    cups_size_t size{};
    // Sizes are rounded to the nearest unit; found is 0 when the printer lists no media of that
    // size, and then the margins are unknown.
    const int found = cupsGetDestMediaBySize(
        CUPS_HTTP_DEFAULT, destination.dest, info, static_cast<int>(pageInches.width() * kHundredthsMm + 0.5),
        static_cast<int>(pageInches.height() * kHundredthsMm + 0.5), CUPS_MEDIA_FLAGS_DEFAULT, &size);
    cupsFreeDestInfo(info);
    if (found == 0)
        return std::nullopt;
    // Back to inches: a margin of 635 hundredths of a millimetre is 0.25 in.
    return PrinterMargins{size.left / kHundredthsMm, size.right / kHundredthsMm, size.top / kHundredthsMm,
                          size.bottom / kHundredthsMm};
}

QueueJob submit(const QString& printer, const QString& pdf, const QString& title, const QueueOptions& options)
{
    const Destination destination(printer);
    if (destination.dest == nullptr)
        throw PrintRefused(QStringLiteral("There is no printer named %1.").arg(printer).toStdString());
    // As lp does: the user's lpoptions and the queue's defaults first, then what this job must have.
    int count = 0;
    cups_option_t* all = nullptr;
    // The destination's own options go in first; cupsAddOption replaces a name already present, so
    // the job's options added next win.
    for (int i = 0; i < destination.dest->num_options; ++i)
        count = cupsAddOption(destination.dest->options[i].name, destination.dest->options[i].value, count, &all);
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.constData(), value.constData(), count, &all);
    // The job id, or 0 when the scheduler refused the file.
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, destination.dest->name, QFile::encodeName(pdf).constData(),
                                  title.toUtf8().constData(), count, all);
    cupsFreeOptions(count, all);
    if (id <= 0)
        throw PrintRefused(
            QStringLiteral("The printer %1 did not accept the job: %2").arg(printer, lastCupsError()).toStdString());
    // The destination's own name is kept, since lpstat names the job after it.
    return {QString::fromLocal8Bit(destination.dest->name), id};
}

QueueJobStatus status(const QueueJob& job)
{
    QueueJobStatus status;
    // The job is addressed on the local scheduler by its number alone.
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(job.id);
    if (ipp_t* response = ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobUri,
                              {"job-state", "job-state-reasons", "job-printer-state-message"})) {
        // A job-state outside these cases leaves status.state as it was initialised.
        switch (static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0))) {
        case IPP_JSTATE_PENDING:
            status.state = QueueJobStatus::State::Pending;
            break;
        case IPP_JSTATE_HELD:
            status.state = QueueJobStatus::State::Held;
            break;
        case IPP_JSTATE_PROCESSING:
            status.state = QueueJobStatus::State::Processing;
            break;
        case IPP_JSTATE_STOPPED:
            status.state = QueueJobStatus::State::Stopped;
            break;
        case IPP_JSTATE_CANCELED:
            status.state = QueueJobStatus::State::Canceled;
            break;
        case IPP_JSTATE_ABORTED:
            status.state = QueueJobStatus::State::Aborted;
            break;
        case IPP_JSTATE_COMPLETED:
            status.state = QueueJobStatus::State::Completed;
            break;
        }
        // The reasons that only say the job is on its way tell nobody anything.
        QStringList reasons;
        // Only reasons that explain something are kept for the message.
        for (const QString& reason : texts(response, "job-state-reasons"))
            if (reason != QLatin1String("job-completed-successfully") && reason != QLatin1String("job-printing") &&
                reason != QLatin1String("processing-to-stop-point"))
                reasons << reason;
        // The printer's message for the job follows its reasons.
        reasons << texts(response, "job-printer-state-message");
        status.reasons = reasons.join(QStringLiteral("; "));
        ippDelete(response);
    }
    // A completed job needs no look at its printer.
    if (status.state == QueueJobStatus::State::Completed)
        return status;
    // A queue whose printer failed stops (the usual error policy) and keeps the job waiting.
    const QByteArray printerUri = "ipp://localhost/printers/" + QUrl::toPercentEncoding(job.printer);
    if (ipp_t* response =
            ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printerUri, {"printer-state", "printer-state-message"})) {
        const auto state =
            static_cast<ipp_pstate_t>(ippGetInteger(ippFindAttribute(response, "printer-state", IPP_TAG_ENUM), 0));
        // Set before failed() is asked below, so a pending job on a stopped printer can count as
        // failed.
        status.printerStopped = state == IPP_PSTATE_STOPPED;
        // The printer's own message says why a job of it failed.
        if (status.failed()) {
            const QString message = texts(response, "printer-state-message").join(QStringLiteral("; "));
            // Added only when the reasons do not already include the message, so it does not
            // appear twice.
            if (!message.isEmpty() && !status.reasons.contains(message))
                status.reasons = status.reasons.isEmpty() ? message : status.reasons + QStringLiteral("; ") + message;
        }
        ippDelete(response);
    }
    return status;
}

QueueJobStatus await(const QueueJob& job, std::chrono::milliseconds limit, const std::function<bool()>& cancelled)
{
    // A steady clock, so changes to the wall clock do not shorten or extend the wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const QueueJobStatus now = status(job);
        // The status is always fetched once, even with a zero limit; the last status fetched is
        // what is returned.
        if (now.finished() || std::chrono::steady_clock::now() >= until || (cancelled && cancelled()))
            return now;
        // With a 30 second limit this is at most about 150 polls, fewer since each request itself
        // takes time.
        QThread::msleep(200);
    }
}

QString failureReport(const QueueJob& job, const QueueJobStatus& status, const QList<qint64>& drafts)
{
    // These states name the job's own end; any other failure (a job waiting on a stopped printer)
    // is reported as the printer stopping.
    const bool byState = status.state == QueueJobStatus::State::Stopped ||
                         status.state == QueueJobStatus::State::Canceled ||
                         status.state == QueueJobStatus::State::Aborted;
    QString text =
        byState ? QStringLiteral("The printer %1 reports job %2 as %3").arg(job.printer, job.name(), status.stateText())
                : QStringLiteral("The printer %1 stopped with job %2 on it").arg(job.printer, job.name());
    if (!status.reasons.isEmpty())
        text += QStringLiteral(" (") + status.reasons + u')';
    text += u'.';
    // An empty list, as sendTestPage passes, leaves out the sentence about marked drafts.
    if (!drafts.isEmpty()) {
        QStringList names;
        for (const qint64 id : drafts)
            names << QString::number(id);
        text += QStringLiteral("\nIts drafts are marked printed: records ") + names.join(QStringLiteral(", ")) +
                QStringLiteral(".  See what came out of the printer before printing any of them again.");
    }
    return text;
}

} // namespace printqueue

// The test page is Letter-sized; margins are checked first and a fault is printed only with the
// operator's yes; then the job is followed for waitSeconds when it went to a queue.
TestPageSent sendTestPage(const MicrTestPage& page, PrintTarget& target, Prompter& prompter, int waitSeconds,
                          const std::function<bool()>& cancelled)
{
    TestPageSent done;
    const QSizeF letter = QPageSize(QPageSize::Letter).size(QPageSize::Inch);
    // Targets that cannot report margins (a file) skip the check.
    if (const std::optional<PrinterMargins> margins = target.printerMargins(letter)) {
        const QString fault =
            marginFault(target.printerName(), *margins, letter, {page.check()}, {MicrTestPage::sampleLine()});
        if (!fault.isEmpty() &&
            prompter.message(fault + QStringLiteral("\nPrint anyway?"), QStringLiteral("Printer Margins"),
                             Icon::Exclamation, Buttons::YesNo) != Answer::Yes)
            return done;
    }
    // The paint function may be called more than once by a target with a preview.
    done.sent = target.print([&](QPagedPaintDevice& device) { return page.render(device); });
    done.queueJob = target.queueJob();
    // Only a queue target gives a job, so only printing to a queue waits and can report a failure.
    if (done.sent && done.queueJob) {
        const QueueJobStatus status = printqueue::await(*done.queueJob, std::chrono::seconds(waitSeconds), cancelled);
        if (status.failed()) {
            done.queueFailed = true;
            prompter.message(printqueue::failureReport(*done.queueJob, status, {}), QStringLiteral("Print Error"),
                             Icon::Critical, Buttons::Ok);
        }
    }
    return done;
}

QueueTarget::QueueTarget(QString printer, bool fixedGeometry, std::optional<CalibrationProfile> calibration)
    : m_printer(std::move(printer)), m_fixedGeometry(fixedGeometry), m_calibration(std::move(calibration))
{
}

// A missing printer throws instead of returning false, so the caller gets the reason text.
bool QueueTarget::choose()
{
    if (!printqueue::exists(m_printer))
        throw PrintRefused(QStringLiteral("There is no printer named %1.").arg(m_printer).toStdString());
    return true;
}

std::optional<PrinterMargins> QueueTarget::printerMargins(const QSizeF& pageInches) const
{
    return printqueue::margins(m_printer, pageInches);
}

bool QueueTarget::print(const std::function<RenderResult(QPagedPaintDevice&)>& paint)
{
    // The pages are drawn as the PDF export draws them, into a file only this user can read: it carries
    // account and routing numbers. The queue keeps its own copy once it accepted the job.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vellora-print-XXXXXX.pdf"));
    if (!file.open())
        throw std::runtime_error(("cannot write a file to print: " + file.errorString()).toStdString());
    QPageSize page(QPageSize::Letter);
    RenderResult result;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Vellora"));
        writer.setResolution(600);
        result = paint(writer);
        // Read after painting, since the paint function may have changed the page size; the media
        // option is built from it.
        page = writer.pageLayout().pageSize();
    }
    if (!file.flush())
        throw std::runtime_error(("cannot write a file to print: " + file.errorString()).toStdString());
    file.close();
    // A cancelled render still counts as handed over, but nothing is submitted and m_job is left
    // unchanged.
    if (result.cancelled)
        return true;
    // submit throws PrintRefused when there is no such printer or the queue does not accept the
    // job.
    m_job = printqueue::submit(m_printer, file.fileName(), m_title,
                               m_fixedGeometry ? fixedGeometryOptions(page) : QueueOptions{});
    return true;
}

} // namespace vellora
