/*
 * Runs an export as the operator sees it. `run` first refuses an empty column list, then opens the
 * save dialog when no file is given and asks before an existing file is replaced. `write` hands
 * the request to an `Exporter` on the stored context and turns any `ExportError` or `DbError` into
 * a critical message. Every message goes through `m_asker`, the context's prompter.
 */
#include "transfer/exportjob.h"

#include "common/errortext.h"
#include "data/dberror.h"
#include "register/selection.h"

#include <QFileInfo>

namespace vellora {

std::optional<QString> ExportJob::chooseFile()
{
    FileRequest request;
    request.title = QStringLiteral("Create Export File");
    request.filter =
        QStringLiteral("All Files (*.*)|*.*|Comma Seperated Value Files (*.csv)|*.csv|Text Files (*.txt)|*.txt");
    request.filterIndex = 2;
    return m_asker.saveFile(request);
}

bool ExportJob::confirmReplace(const QString& file)
{
    if (!QFileInfo::exists(file))
        return true;
    // Only an explicit Yes replaces the file; any other answer keeps it.
    return m_asker.message(file + QStringLiteral(" already exists.  Overwrite?"), QStringLiteral("Export File"),
                           Icon::None, Buttons::YesNoDefaultNo) == Answer::Yes;
}

ExportResult ExportJob::failed(const QString& text)
{
    m_asker.message(text, title(), Icon::Critical, Buttons::Ok);
    // A failure always reports zero rows.
    return {ExportEnd::Failed, 0};
}

ExportResult ExportJob::run(ExportRequest request, const ExportProgress& progress, std::stop_token stop)
{
    // An empty list would make a query with no column: say so before a file is chosen or touched.
    if (request.columns.isEmpty())
        return failed(QStringLiteral("There are no fields to export."));
    if (request.file.isEmpty()) {
        const std::optional<QString> chosen = chooseFile();
        // An empty result means Stopped with zero rows, and no message is shown.
        if (!chosen)
            return {};
        request.file = *chosen;
    }
    if (!confirmReplace(request.file))
        return {};
    return write(request, progress, stop);
}

ExportResult ExportJob::write(const ExportRequest& request, const ExportProgress& progress, std::stop_token stop)
{
    ExportOutcome outcome;
    try {
        outcome = Exporter(m_context).write(request, progress, stop);
    } catch (const ExportError& e) {
        return failed(e.text());
    } catch (const DbError& e) {
        // The condition is the operator's own SQL: any refusal of it reads as the window's message.
        if (!request.condition.trimmed().isEmpty())
            return failed(selection::conditionRefusal(e));
        return failed(errorText(e));
    }
    // A cancelled run keeps the rows counted so far and shows no success message.
    if (outcome.cancelled)
        return {ExportEnd::Cancelled, outcome.rows};
    m_asker.inform(QStringLiteral("File exported successfully."));
    return {ExportEnd::Exported, outcome.rows};
}

} // namespace vellora
