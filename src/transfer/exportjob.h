#pragma once

#include "common/prompter.h"
#include "security/workcontext.h"
#include "transfer/exporter.h"

#include <optional>
#include <QString>

namespace vellora {

class Connection;

enum class ExportEnd {
    Exported,
    Stopped,   // the operator left the file dialog or kept the existing file: nothing was said or written
    Cancelled, // stopped while it ran; the file as it was stays
    Failed,    // the operator was told why
};

struct ExportResult {
    ExportEnd end = ExportEnd::Stopped;
    qint64 rows = 0;
};

// The export as the operator meets it, in the window and on the command line alike: the file dialog when no
// file is given, the question before an existing file is replaced, the export on the context's connection
// and the message that ends it. Every message goes through the context's prompter.
class ExportJob {
public:
    // The command line's context asks its own prompter, which answers from its options.
    explicit ExportJob(const WorkContext& context) : m_context(context), m_asker(context.prompter) {}

    static QString title() { return QStringLiteral("Export"); }

    // "Create Export File", with the CSV entry of the filter chosen. Nothing when the dialog is left.
    std::optional<QString> chooseFile();
    // Asks before an existing file is replaced; false when the operator keeps it.
    bool confirmReplace(const QString& file);

    ExportResult run(ExportRequest request, const ExportProgress& progress = {}, std::stop_token stop = {});
    // The export once the file is chosen and may be replaced: the rows from the context's connection, then
    // the closing message.
    ExportResult write(const ExportRequest& request, const ExportProgress& progress = {}, std::stop_token stop = {});

private:
    ExportResult failed(const QString& text);

    WorkContext m_context;
    Prompter& m_asker;
};

} // namespace vellora
