#pragma once

#include "printing/printjob.h"

#include <chrono>
#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <utility>

namespace vellora {

using QueueOptions = QList<std::pair<QByteArray, QByteArray>>;

// The job options that print a check's page at its drawn size and place, whatever the printer's or the
// user's defaults say: the template's paper, portrait, one-sided, one copy, one page per sheet, no
// scaling. Without them a landscape, two-sided, two-copy or fit-to-page default turns, doubles, backs or
// shrinks the MICR line, and no calibration can undo a scale.
QueueOptions fixedGeometryOptions(const QPageSize& page);

// Where a printer's driver would cut or move what a check must carry: the text of the warning, naming the
// printer and its margins, when the printable area of the page leaves out part of a check's MICR band or
// clear band where the MICR line prints (the bottom 5/8 in of each check, from the left edge of the furthest
// character of `micrLines` to the right edge of position 1); empty when it covers them.
QString marginFault(const QString& printer, const PrinterMargins& margins, const QSizeF& pageInches,
                    const QList<QRectF>& checks, const QStringList& micrLines);

// What the queue says of a job.
struct QueueJobStatus {
    enum class State { Unknown, Pending, Held, Processing, Stopped, Canceled, Aborted, Completed };
    State state = State::Unknown;
    bool printerStopped = false; // the queue stopped with the job on it
    QString reasons;             // the job's state reasons and the printer's message, for people
    bool failed() const
    {
        return state == State::Stopped || state == State::Canceled || state == State::Aborted || printerStopped;
    }
    bool finished() const { return failed() || state == State::Completed; }
    QString stateText() const;
};

// The printer queues of the system's print scheduler (CUPS, or the one CUPS_SERVER names).
namespace printqueue {

// The default printer (as `lpstat -d` names it); empty when there is none.
QString defaultPrinter();
// Whether the scheduler has a queue of this name.
bool exists(const QString& printer);
// The margins the printer's driver reports for a page of this size; none when it reports none.
std::optional<PrinterMargins> margins(const QString& printer, const QSizeF& pageInches);
// Sends a PDF file to the printer with the given options over the user's and the queue's defaults; the
// job's id once the queue accepted it. Throws PrintRefused saying why the queue did not.
QueueJob submit(const QString& printer, const QString& pdf, const QString& title, const QueueOptions& options);
// The job's state as the queue reports it now.
QueueJobStatus status(const QueueJob& job);
// Follows the job until it is completed or failed, `limit` has passed or `cancelled` says so; its last
// state.
QueueJobStatus await(const QueueJob& job, std::chrono::milliseconds limit, const std::function<bool()>& cancelled);
// The message for a job the queue reports as failed, naming the drafts it carried (record numbers).
QString failureReport(const QueueJob& job, const QueueJobStatus& status, const QList<qint64>& drafts);

} // namespace printqueue

class MicrTestPage;

// The MICR test page goes out as the drafts do, so a ruler on it measures what they will get: the
// printer's margins are checked against the gauge's MICR line first (asked about through the prompter),
// then the page goes to the target, and a queue's job is followed for `waitSeconds` for a failure, which
// is said. The queue's job, if any, and whether the page went out.
struct TestPageSent {
    bool sent = false;
    std::optional<QueueJob> queueJob;
    bool queueFailed = false;
};
TestPageSent sendTestPage(const MicrTestPage& page, PrintTarget& target, Prompter& prompter, int waitSeconds,
                          const std::function<bool()>& cancelled = {});

// Prints to a printer queue: the pages are rendered to a private PDF, exactly as the PDF export draws
// them, and that file goes to the queue with the fixed geometry of a check (or, for invoices and the
// register, with the queue's own choices).
class QueueTarget final : public PrintTarget {
public:
    QueueTarget(QString printer, bool fixedGeometry, std::optional<CalibrationProfile> calibration = std::nullopt);
    // False when the scheduler has no such queue (and says so through the error text).
    bool choose() override;
    bool print(const std::function<RenderResult(QPagedPaintDevice&)>& paint) override;
    std::optional<CalibrationProfile> calibration() const override { return m_calibration; }
    std::optional<QueueJob> queueJob() const override { return m_job; }
    std::optional<PrinterMargins> printerMargins(const QSizeF& pageInches) const override;
    QString printerName() const override { return m_printer; }
    // The job's title on the queue.
    void setTitle(QString title) { m_title = std::move(title); }

private:
    QString m_printer;
    bool m_fixedGeometry;
    std::optional<CalibrationProfile> m_calibration;
    std::optional<QueueJob> m_job;
    QString m_title = QStringLiteral("Vellora");
};

} // namespace vellora
