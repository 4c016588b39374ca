#pragma once

#include <optional>
#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <stop_token>

namespace vellora {

struct WorkContext;

// A reissue that stopped on an engine error: the stage it had reached names what failed.
class ReissueFailed : public std::runtime_error {
public:
    ReissueFailed(const QString& stage, const QString& cause)
        : std::runtime_error(cause.toStdString()), m_stage(stage), m_cause(cause)
    {
    }
    const QString& stage() const { return m_stage; }
    const QString& cause() const { return m_cause; }

private:
    QString m_stage;
    QString m_cause;
};

// A reissue stopped by its operator (Cancel, or a signal on the command line): every draft is as it was.
class ReissueCancelled : public std::runtime_error {
public:
    ReissueCancelled() : std::runtime_error("Reissue cancelled: no draft was changed.") {}
};

// Reissue of recurring drafts: every printed draft with issues left whose day of the month falls in a
// range becomes an unprinted draft again, dated now, with the next check number, one issue fewer and the
// previous issue recorded in its notes. The drafts are changed in place, each with a REISSUE log entry.
// The due drafts are held for the run (DraftClaims): those another job holds are left out and said so.
class Reissue {
public:
    // The day a dialog text gives: the number it holds (nothing else but blanks), rounded half to even, when
    // it is within 1 to 31.
    static std::optional<int> dayFromText(const QString& text);
    static QString invalidStartDay() { return QStringLiteral("Invalid Start Day."); }
    static QString invalidEndDay() { return QStringLiteral("Invalid End Day."); }

    static QString query(int startDay, int endDay);

    // Runs the reissue on a connection of its own (released however the run ends), all rows in one
    // transaction, so a failure leaves every draft as it was. Returns how many drafts were reissued,
    // 0 when none matched. Throws ReissueFailed, or RightRefused (before reading anything) when the
    // context's account lacks CheckReissue. A stop requested through `stop` ends it between two drafts
    // with everything rolled back (ReissueCancelled).
    static int run(const WorkContext& context, int startDay, int endDay, const QDateTime& now,
                   std::stop_token stop = {});

    static QString noMatchMessage() { return QStringLiteral("No matching records."); }
    static QString doneMessage(int count);
    static QString failureMessage(const QString& stage);
};

} // namespace vellora
