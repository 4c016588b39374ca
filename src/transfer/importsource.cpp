#include "transfer/importsource.h"

#include "common/errortext.h"
#include "data/connection.h"
#include "data/session.h"
#include "data/statement.h"
#include "transfer/delimitedreader.h"

namespace vellora {

ImportFileKind ImportSource::kindOf(const QString& path)
{
    const QString ending = path.right(3).toUpper();
    if (ending == QLatin1String("CSV") || ending == QLatin1String("TXT"))
        return ImportFileKind::Text;
    if (ending == QLatin1String("MDB"))
        return ImportFileKind::Database;
    return ImportFileKind::Unknown;
}

ImportSource::Columns ImportSource::textColumns(const QString& path, QChar delimiter, QChar qualifier)
{
    DelimitedReader reader(path, delimiter, qualifier);
    if (!reader.open())
        return {{}, invalidFileMessage(path)};
    QStringList fields;
    if (!reader.next(fields))
        return {{}, reader.tooLarge() ? DelimitedReader::tooLargeMessage(0) : QString()};
    if (fields.size() < 2)
        return {{}, invalidDelimiterMessage()};
    Columns result{fields, {}};
    result.samples.resize(fields.size());
    QStringList values;
    for (int n = 0; n < kSampleRecords && reader.next(values); ++n)
        for (qsizetype i = 0; i < result.samples.size() && i < values.size(); ++i)
            if (!values[i].trimmed().isEmpty())
                result.samples[i].append(values[i]);
    return result;
}

ImportSource::Columns ImportSource::databaseColumns(const QString& path)
{
    try {
        // Read only: the file is not brought up to date or changed in any other way.
        const DatabasePtr source = Session::openReadOnly(path, databasePassword());
        Statement probe(source, QStringLiteral("SELECT * FROM Checks WHERE 0"), StatementOrigin::Operator);
        Columns result;
        for (int i = 0; i < probe.columnCount(); ++i)
            result.names.append(probe.columnName(i));
        result.samples.resize(result.names.size());
        Statement rows(source, QStringLiteral("SELECT * FROM Checks LIMIT %1").arg(kSampleRecords),
                       StatementOrigin::Operator);
        while (rows.step())
            for (int i = 0; i < rows.columnCount() && i < result.samples.size(); ++i)
                if (const QString value = rows.value(i).toString(); !value.trimmed().isEmpty())
                    result.samples[i].append(value);
        return result;
    } catch (const std::exception& e) {
        return {{}, errorText(e)};
    }
}

ImportSource::Columns ImportSource::columns(const QString& path, QChar delimiter, QChar qualifier)
{
    switch (kindOf(path)) {
    case ImportFileKind::Text:
        return textColumns(path, delimiter, qualifier);
    case ImportFileKind::Database:
        return databaseColumns(path);
    case ImportFileKind::Unknown:
        break;
    }
    return {};
}

} // namespace vellora
