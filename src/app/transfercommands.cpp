#include "app/commandline.h"
#include "common/consoleprompter.h"
#include "common/termination.h"
#include "data/schema.h"
#include "options/systemsettings.h"
#include "security/commandrights.h"
#include "security/commandsession.h"
#include "security/usersession.h"
#include "transfer/importer.h"
#include "transfer/importmapstore.h"
#include "transfer/importsource.h"
#include "transfer/importundo.h"

#include <QFileInfo>

namespace vellora {

namespace {

// The command line answers the too-long question the same way every time, as --on-too-long says.
class FixedAnswer final : public TooLongQuestion {
public:
    explicit FixedAnswer(PromptResult answer) : m_answer(answer) {}
    PromptResult ask(const QString&, qint64) override { return m_answer; }

private:
    PromptResult m_answer;
};

QChar delimiterOption(const CommandContext& ctx)
{
    const QString d = ctx.options.value(QStringLiteral("--delimiter"), QStringLiteral(","));
    if (d == QLatin1String(",") || d == QLatin1String("|") || d == QLatin1String(":"))
        return d.at(0);
    if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
        return u'\t';
    throw UsageError("--delimiter is one of , | : tab");
}

QChar qualifierOption(const CommandContext& ctx)
{
    if (!ctx.options.contains(QStringLiteral("--qualifier")))
        return u'"';
    const QString q = ctx.options.value(QStringLiteral("--qualifier"));
    if (q.isEmpty())
        return {};
    if (q.size() != 1)
        throw UsageError("--qualifier is one character, or empty for none");
    return q.at(0);
}

PromptResult tooLongOption(const CommandContext& ctx)
{
    const QString a = ctx.options.value(QStringLiteral("--on-too-long"), QStringLiteral("cancel"));
    if (a == QLatin1String("skip-record"))
        return PromptResult::SkipRecord;
    if (a == QLatin1String("skip-field"))
        return PromptResult::SkipField;
    if (a == QLatin1String("cancel"))
        return PromptResult::Cancel;
    throw UsageError("--on-too-long is skip-record, skip-field or cancel");
}

// --columns C1,C2,...: each entry a column of Checks (CheckID excepted), or empty to leave one out.
QStringList columnsOption(const QString& text)
{
    const QStringList& known = Schema::checksColumns();
    QStringList targets;
    for (const QString& entry : text.split(u',')) {
        const QString name = entry.trimmed();
        if (!name.isEmpty()) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < known.size(); ++i)
                if (known[i].compare(name, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at <= 0)
                throw UsageError(
                    ("'" + name + "' in --columns is not a column drafts can be imported into").toStdString());
        }
        targets.append(name);
    }
    return targets;
}

// "import --undo RUN": takes the run back, as File > Undo Last Import does for the last one.
int undoCommand(CommandContext& ctx)
{
    if (!ctx.args.isEmpty())
        throw UsageError("import --undo takes no FILE");
    bool ok = false;
    const qint64 run = ctx.options.value(QStringLiteral("--undo")).toLongLong(&ok);
    if (!ok || run < 1)
        throw UsageError("--undo takes the number of an import run");
    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, CommandId::FileImport);
    const UndoResult result = ImportUndo(ctx.work()).undo(run);
    if (!result.undone) {
        ctx.prompter->message(result.message, {}, Icon::None, Buttons::Ok);
        return 1;
    }
    *ctx.out << result.message << '\n';
    return 0;
}

// "import FILE (--columns ... | --map NAME)": the mapped import of the window, signed in as --user with the
// menu entry's right; the too-long question is answered by --on-too-long (cancel when not given).
int importCommand(CommandContext& ctx)
{
    if (ctx.options.contains(QStringLiteral("--undo")))
        return undoCommand(ctx);
    if (ctx.args.size() != 1)
        throw UsageError("import takes exactly one FILE");
    const bool byColumns = ctx.options.contains(QStringLiteral("--columns"));
    const bool byMap = ctx.options.contains(QStringLiteral("--map"));
    if (byColumns == byMap)
        throw UsageError("import needs either --columns C1,C2,... or --map NAME");
    ImportRequest request;
    request.path = ctx.args.first();
    request.kind = ImportSource::kindOf(request.path);
    request.delimiter = delimiterOption(ctx);
    request.qualifier = qualifierOption(ctx);
    request.skipHeader = ctx.options.contains(QStringLiteral("--skip-header"));
    FixedAnswer answer(tooLongOption(ctx));
    if (byColumns)
        request.targets = columnsOption(ctx.options.value(QStringLiteral("--columns")));
    if (request.kind == ImportFileKind::Unknown || !QFileInfo(request.path).isFile()) {
        ctx.prompter->message(ImportSource::invalidFileMessage(request.path), {}, Icon::None, Buttons::Ok);
        return 1;
    }
    if (request.kind == ImportFileKind::Database)
        refuseRawBytes(request.path);

    bindCommandDatabase(ctx);
    const CommandSession session = ctx.signIn();
    requireCommandRight(ctx.account, CommandId::FileImport);
    request.userId = ctx.account.userId();

    request.defaultPayee = SystemSettings::load(ctx.db).defaultPayee;
    if (byMap) {
        const ImportSource::Columns columns = ImportSource::columns(request.path, request.delimiter, request.qualifier);
        if (columns.names.isEmpty() && !columns.message.isEmpty()) {
            ctx.prompter->message(columns.message, {}, Icon::None, Buttons::Ok);
            return 1;
        }
        ImportMap map = ImportMap::fromNames(columns.names);
        const QString name = ctx.options.value(QStringLiteral("--map"));
        const auto loaded = ImportMapStore(ctx.db).load(name, map);
        if (loaded != ImportMapStore::Loaded::Done) {
            ctx.prompter->message(loaded == ImportMapStore::Loaded::NotFound ? ImportMapStore::notFoundMessage(name)
                                                                             : ImportMapStore::message(loaded),
                                  {}, Icon::Information, Buttons::Ok);
            return 1;
        }
        request.targets = map.targets();
    }

    // The same content once more is most often a file imported twice by mistake: only --again imports it.
    request.checksum = contentChecksum(request.path);
    if (!ctx.options.contains(QStringLiteral("--again"))) {
        if (const std::optional<EarlierImport> earlier = earlierImportOf(ctx.db, request.checksum)) {
            ctx.prompter->message(earlierImportText(request.path, *earlier) +
                                      QStringLiteral(" Nothing was imported: give --again to import it again."),
                                  {}, Icon::None, Buttons::Ok);
            return 1;
        }
    }

    Importer importer(ctx.work(), answer);
    importer.setCancelToken(Termination::flag()); // a signal stops the run, which then rolls back
    const ImportResult result = importer.run(request);
    QString text = result.message();
    if (result.cancelled && !result.tooLongColumn.isEmpty())
        text = QStringLiteral("The information in the field mapped to %1 in Row %2 is larger than the data allows.")
                   .arg(result.tooLongColumn)
                   .arg(result.tooLongRow) +
               QStringLiteral("\r\n") + text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!result.isComplete()) {
        ctx.prompter->message(text, {}, Icon::None, Buttons::Ok);
        return 1;
    }
    *ctx.out << text << '\n';
    if (result.runId > 0)
        *ctx.out << "Import run " << result.runId << " (vellora import --undo " << result.runId << " takes it back).\n";
    // Records skipped or refused and values left out are a failure of the run, though the rest was imported.
    return result.isWhole() ? 0 : 1;
}

} // namespace

// Import (and export) of drafts.
void addTransferCommands(CommandLine& commandLine)
{
    commandLine.add(
        QStringLiteral("import"),
        QStringLiteral("import FILE (--columns C1,C2,... | --map NAME) [--delimiter D] "
                       "[--qualifier Q] [--skip-header] [--on-too-long skip-record|skip-field|cancel] [--again] | "
                       "import --undo RUN"),
        QStringLiteral("append drafts from a delimited text file (D: , | : or tab) or another database file; "
                       "--undo takes a run back"),
        importCommand,
        {QStringLiteral("--columns"), QStringLiteral("--map"), QStringLiteral("--delimiter"),
         QStringLiteral("--qualifier"), QStringLiteral("--on-too-long"), QStringLiteral("--undo")},
        {QStringLiteral("--skip-header"), QStringLiteral("--again")});
    commandLine.allowEmptyValue(QStringLiteral("--qualifier"));
}

} // namespace vellora
