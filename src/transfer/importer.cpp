#include "transfer/importer.h"

#include "common/clock.h"
#include "common/errortext.h"
#include "common/money.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/deferredschema.h"
#include "data/newcheckid.h"
#include "data/schema.h"
#include "data/session.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "security/commandrights.h"
#include "transfer/delimitedreader.h"
#include "transfer/importundo.h"
#include "transfer/spreadsheettext.h"

#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <stdexcept>
#include <vector>

namespace vellora {

// Types a run's state holds, so they have names of their own rather than an unnamed namespace's.
namespace importing {

// How the import treats a target column, by its upper-cased name. Columns not named here are ignored,
// even when mapped.
enum class Group { Ignored, Cut, Date, Limited, Notes, Numeric, Amount, YesNo };

struct Rule {
    Group group = Group::Ignored;
    int limit = 0;
    // Numeric: the values the column can mean; any other is a lost value, never stored.
    double lowest = 0;
    double highest = 0;
};

Rule ruleOf(const QString& upperName)
{
    static const QHash<QString, Rule> rules = [] {
        QHash<QString, Rule> r;
        const auto add = [&r](std::initializer_list<const char*> names, Rule rule) {
            for (const char* name : names)
                r.insert(QString::fromLatin1(name), rule);
        };
        add({"EXPIRATIONDATE"}, {Group::Cut, 8});
        add({"DATE", "DELIVERYDATE", "DATEENTERED", "DATEMODIFIED"}, {Group::Date, 0});
        add({"STATE", "BANKSTATE"}, {Group::Cut, 2});
        add({"USER1", "USER2"}, {Group::Cut, 150});
        add({"COMPANYNAME", "PAYEE", "BANKNAME"}, {Group::Limited, 100});
        add({"CONTACTNAME", "ADDRESS", "ADDRESS2", "PHONE", "EMAIL", "PRINTONCHECK", "CUSTOMROUTING", "MEMO"},
            {Group::Limited, 50});
        add({"CITY", "BANKCITY", "DELIVERYSTATUS"}, {Group::Limited, 30});
        add({"ROUTINGNUMBER", "ACCOUNTNUMBER", "SIGREQ", "FRACTIONCODE", "CREDITCARDNUMBER"}, {Group::Limited, 20});
        add({"POSTALCODE"}, {Group::Limited, 10});
        add({"NOTES"}, {Group::Notes, 0});
        // A check number has at most 8 digits, as the editor allows; the format is one of the three kinds.
        add({"CHECKNUMBER"}, {Group::Numeric, 0, 0, 99999999});
        add({"AMOUNT"}, {Group::Amount, 0});
        add({"FORMAT"}, {Group::Numeric, 0, 0, 2});
        add({"REISSUE"}, {Group::Numeric, 0, 0, 32767});
        add({"REISSUEDAY"}, {Group::Numeric, 0, 0, 31});
        add({"PRINTED"}, {Group::YesNo, 0});
        return r;
    }();
    return rules.value(upperName);
}

// A UTF-8 text's length as the program counts characters (UTF-16 units).
qsizetype textLength(QByteArrayView utf8)
{
    qsizetype n = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        n += (b & 0xC0) != 0x80; // each character's first byte
        n += b >= 0xF0;          // one beyond the basic plane takes two units
    }
    return n;
}

bool fits(QByteArrayView utf8, qsizetype limit)
{
    // A text never has more characters than bytes.
    return utf8.size() <= limit || textLength(utf8) <= limit;
}

QByteArray firstCharacters(QByteArrayView utf8, qsizetype limit)
{
    return QString::fromUtf8(utf8).left(limit).toUtf8();
}

// One value of the record being built, as it will be bound.
struct Slot {
    enum class Kind : unsigned char { Empty, Text, Stored, Number, Amount };
    Kind kind = Kind::Empty;
    QByteArrayView text; // Text and Stored, as UTF-8: in the source record, in `owned` or in the run's own texts
    QByteArray owned;
    double number = 0;
    Money amount; // Amount: exact, never through a double

    // An empty text is stored as no value, as an emptied field is.
    bool isEmpty() const
    {
        return kind == Kind::Empty || (kind != Kind::Number && kind != Kind::Amount && text.isEmpty());
    }
    void setText(QByteArrayView v)
    {
        kind = Kind::Text;
        text = v;
    }
    void setOwned(QByteArray v, Kind k = Kind::Text)
    {
        owned = std::move(v);
        kind = k;
        text = owned;
    }
    // Already in the form the column stores (dates): bound without conversion.
    void setStored(QByteArrayView v)
    {
        kind = Kind::Stored;
        text = v;
    }
    void setNumber(double v)
    {
        kind = Kind::Number;
        number = v;
    }
    void setAmount(Money v)
    {
        kind = Kind::Amount;
        amount = v;
    }
};

// A yes/no as other programs write it: True/False, Yes/No, On/Off (any case), -1/0 or 1/0. Stored as -1 or 0.
std::optional<double> yesNoValue(QByteArrayView utf8)
{
    const QByteArray word = utf8.trimmed().toByteArray().toLower();
    if (word == "true" || word == "yes" || word == "on" || word == "-1" || word == "1")
        return -1;
    if (word == "false" || word == "no" || word == "off" || word == "0")
        return 0;
    return std::nullopt;
}

// Up to this many rows (or values) are named in the closing message; the rest are counted.
constexpr qsizetype kRowsNamed = 20;

QString rowList(const QList<qint64>& rows)
{
    QStringList named;
    for (qsizetype i = 0; i < rows.size() && i < kRowsNamed; ++i)
        named.append(QString::number(rows[i]));
    QString text =
        (rows.size() == 1 ? QStringLiteral("row ") : QStringLiteral("rows ")) + named.join(QLatin1String(", "));
    if (rows.size() > kRowsNamed)
        text += QStringLiteral(" and %1 more").arg(rows.size() - kRowsNamed);
    return text;
}

QString valueList(const QList<LostValue>& values)
{
    QStringList named;
    for (qsizetype i = 0; i < values.size() && i < kRowsNamed; ++i)
        named.append(QStringLiteral("row %1 %2 (%3)").arg(values[i].row).arg(values[i].column, values[i].reason));
    QString text = named.join(QLatin1String(", "));
    if (values.size() > kRowsNamed)
        text += QStringLiteral(" and %1 more").arg(values.size() - kRowsNamed);
    return text;
}

QString records(qint64 n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

// Another database file read past the time limit (a table too large, or values built without end).
QString sourceTimedOutText()
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Session::operatorTimeLimit() + std::chrono::milliseconds(999));
    return QStringLiteral("Reading the import file ran past its time limit of %1 second%2 and was stopped.")
        .arg(seconds.count())
        .arg(seconds.count() == 1 ? QString() : QStringLiteral("s"));
}

} // namespace importing

using namespace importing;

QString ImportResult::message() const
{
    if (!error.isEmpty())
        return errorOutsideFile ? error : error + QStringLiteral("\r\n") + Importer::problemMessage();
    if (cancelled)
        return Importer::cancelledMessage();
    QStringList lines{Importer::successMessage(), records(imported) + QStringLiteral(" imported.")};
    if (!unknownTargets.isEmpty())
        lines.append(QStringLiteral("Not imported, as the drafts have no such column: ") +
                     unknownTargets.join(QLatin1String(", ")) + u'.');
    if (!skippedRows.isEmpty())
        lines.append(records(skippedRows.size()) + QStringLiteral(" skipped, in ") + rowList(skippedRows) + u'.');
    if (!refusedRows.isEmpty())
        lines.append(records(refusedRows.size()) + QStringLiteral(" refused by the database, in ") +
                     rowList(refusedRows) + u'.');
    if (!lostValues.isEmpty())
        lines.append(
            (lostValues.size() == 1 ? QStringLiteral("1 value") : QStringLiteral("%1 values").arg(lostValues.size())) +
            QStringLiteral(" left out: ") + valueList(lostValues) + u'.');
    return lines.join(QStringLiteral("\r\n"));
}

// The state of one run: the target's columns, the insert statement and the record being built.
struct Importer::Run {
    Run(Importer& owner, const ImportRequest& request) : importer(owner), request(request) {}

    enum class Outcome { Store, Skip, Cancel };

    Importer& importer;
    const ImportRequest& request;
    QList<ColumnInfo> columns;
    QHash<QString, int> indexOf; // upper-cased name -> position in `columns`
    struct Target {
        int column = -1;
        Rule rule;
        QString upperName;
        QString name; // as the table spells it
    };
    std::vector<Target> targets; // by source position
    std::vector<Slot> values;    // by column
    // Files repeat their dates: the last one read is kept with its stored form.
    QByteArray lastDateText;
    QByteArray lastDateStored;
    std::unique_ptr<Statement> insert;
    DeferredSchema upkeep{importer.m_db, QStringLiteral("Checks")};
    bool indexesDeferred = false;
    qint64 rowsBefore = -1; // in Checks when the run began; read once it matters
    ImportResult result;
    qint64 id = 0;
    QByteArray now;   // DateEntered, stored form
    QByteArray today; // Date when the record has none, stored form
    QByteArray userId;
    QByteArray defaultPayee;
    int checkId = -1, printOnCheck = -1, sigReq = -1, date = -1, payee = -1, creditCard = -1, format = -1,
        dateEntered = -1, enteredBy = -1;
    std::vector<int> numeric;
    QList<LostValue> lost; // the record's values left out, reported once it is stored

    void lose(qint64 row, const QString& column, const char* reason)
    {
        lost.append({row, column, QString::fromLatin1(reason)});
    }

    // Inside the run's transaction.
    void prepare()
    {
        // Every number is bound in its stored form (money to four decimals, yes/no as -1 or 0), so the
        // normalizing trigger would only cost a statement journal per row.
        upkeep.dropTrigger(Schema::normalizeInsertTrigger(QStringLiteral("Checks")));
        columns = importer.m_db.tableColumns(QStringLiteral("Checks"));
        QStringList names;
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            indexOf.insert(columns[i].name.toUpper(), static_cast<int>(i));
            names.append(u'"' + columns[i].name + u'"');
            marks.append(QStringLiteral("?"));
        }
        const auto column = [this](const char* upper) { return indexOf.value(QString::fromLatin1(upper), -1); };
        checkId = column("CHECKID");
        printOnCheck = column("PRINTONCHECK");
        sigReq = column("SIGREQ");
        date = column("DATE");
        payee = column("PAYEE");
        creditCard = column("CREDITCARDNUMBER");
        format = column("FORMAT");
        dateEntered = column("DATEENTERED");
        enteredBy = column("ENTEREDBY");
        for (const char* n : {"CHECKNUMBER", "AMOUNT", "FORMAT", "REISSUE", "REISSUEDAY", "PRINTED"})
            if (column(n) >= 0)
                numeric.push_back(column(n));
        for (const QString& target : request.targets) {
            Target t;
            // A saved map may name a column the drafts do not have (or no longer have): said, not ignored.
            if (!target.isEmpty() && !indexOf.contains(target.toUpper()))
                result.unknownTargets.append(
                    QStringLiteral("%1 (column %2)").arg(target).arg(static_cast<qsizetype>(targets.size()) + 1));
            if (!target.isEmpty()) {
                t.upperName = target.toUpper();
                t.rule = ruleOf(t.upperName);
                t.column = t.rule.group == Group::Ignored ? -1 : indexOf.value(t.upperName, -1);
                if (t.column >= 0)
                    t.name = columns[t.column].name;
            }
            targets.push_back(t);
        }
        values.resize(static_cast<size_t>(columns.size()));
        // The engine's own SQL: every value is bound in its stored form, amounts in ten-thousandths.
        insert = std::make_unique<Statement>(importer.m_db.session(),
                                             QStringLiteral("INSERT INTO \"Checks\" (") + names.join(u',') +
                                                 QStringLiteral(") VALUES (") + marks.join(u',') + u')');
        const QDateTime at = importer.m_now.isValid() ? importer.m_now : nowToSecond();
        now = us::toStorage(at).toUtf8();
        today = us::toStorage(QDateTime(at.date(), QTime(0, 0))).toUtf8();
        userId = request.userId.toUtf8();
        defaultPayee = request.defaultPayee.toUtf8();
        // RollbackImport: a cancelled run rolls the transaction back, which removes every record it added.
        result.firstId = NewCheckID(importer.m_db);
        id = result.firstId;
    }

    // Puts the record's fields into `values` by the target's rules. A text file's value that an export
    // guarded for a spreadsheet ("'=...") is read as it was.
    Outcome fill(const TextRecord& fields, qint64 row, bool textFile)
    {
        lost.clear();
        for (Slot& slot : values)
            slot.kind = Slot::Kind::Empty;
        const qsizetype n = std::min<qsizetype>(fields.size(), static_cast<qsizetype>(targets.size()));
        for (qsizetype i = 0; i < n; ++i) {
            const Target& t = targets[static_cast<size_t>(i)];
            if (t.column < 0)
                continue;
            const QByteArrayView value = textFile ? spreadsheet::unguarded(fields[i]) : fields[i];
            Slot& slot = values[static_cast<size_t>(t.column)];
            switch (t.rule.group) {
            case Group::Ignored:
                break;
            case Group::Cut:
                if (fits(value, t.rule.limit))
                    slot.setText(value);
                else
                    slot.setOwned(firstCharacters(value, t.rule.limit));
                break;
            case Group::Date:
                if (!value.isEmpty() && value == lastDateText) {
                    // A copy of the stored form, which the next date read replaces.
                    slot.setOwned(lastDateStored, Slot::Kind::Stored);
                } else {
                    const QString text = QString::fromUtf8(value);
                    if (text.trimmed().isEmpty())
                        break;
                    if (const auto parsed = us::parseDateTime(text)) {
                        lastDateText = value.toByteArray();
                        lastDateStored = us::toStorage(*parsed).toUtf8();
                        slot.setOwned(lastDateStored, Slot::Kind::Stored);
                    } else {
                        lose(row, t.name, "not a date");
                    }
                }
                break;
            case Group::Limited:
                if (fits(value, t.rule.limit)) {
                    slot.setText(value);
                    break;
                }
                switch (importer.CheckFieldLength(QString::fromUtf8(value), t.rule.limit, t.upperName, row)) {
                case PromptResult::Fits:
                    slot.setOwned(firstCharacters(value, t.rule.limit));
                    break;
                case PromptResult::SkipRecord:
                    return Outcome::Skip;
                case PromptResult::SkipField:
                case PromptResult::NoChoice:
                    lose(row, t.name, "too long");
                    break;
                case PromptResult::Cancel:
                    result.tooLongColumn = t.upperName;
                    result.tooLongRow = row;
                    return Outcome::Cancel;
                }
                break;
            case Group::Notes:
                // Several source columns may feed the notes: each further value after one blank.
                if (slot.isEmpty())
                    slot.setText(value);
                else if (!value.isEmpty())
                    slot.setOwned(slot.text.toByteArray().append(' ').append(value));
                break;
            case Group::Numeric: {
                // An empty value takes the column's default; text that is no number, or a number the column
                // cannot mean, is never stored as something else.
                if (value.trimmed().isEmpty())
                    break;
                const std::optional<double> n = us::parseNumber(value);
                if (!n)
                    lose(row, t.name, "not a number");
                else if (!(*n >= t.rule.lowest && *n <= t.rule.highest))
                    lose(row, t.name, "out of range");
                else
                    slot.setNumber(*n);
                break;
            }
            case Group::Amount: {
                if (value.trimmed().isEmpty())
                    break;
                try {
                    const std::optional<Money> amount = Money::parse(QString::fromUtf8(value));
                    // A draft pays: a negative amount is no draft's, and is left out as such.
                    if (amount && *amount < Money())
                        lose(row, t.name, "negative");
                    else if (amount)
                        slot.setAmount(*amount);
                    else
                        lose(row, t.name, "not a number");
                } catch (const MoneyRangeError&) {
                    lose(row, t.name, "out of range");
                }
                break;
            }
            case Group::YesNo:
                if (value.trimmed().isEmpty())
                    break;
                if (const std::optional<double> flag = yesNoValue(value))
                    slot.setNumber(*flag);
                else
                    lose(row, t.name, "not yes or no");
                break;
            }
        }
        return Outcome::Store;
    }

    void applyDefaults(bool textFile)
    {
        const auto at = [this](int column) -> Slot& { return values[static_cast<size_t>(column)]; };
        if (textFile && printOnCheck >= 0 && at(printOnCheck).isEmpty())
            at(printOnCheck).setText("Company");
        if (sigReq >= 0 && at(sigReq).isEmpty())
            at(sigReq).setText("Not Required");
        for (int column : numeric)
            if (at(column).kind != Slot::Kind::Number && at(column).kind != Slot::Kind::Amount)
                at(column).setNumber(0);
        if (date >= 0 && at(date).isEmpty())
            at(date).setStored(today);
        if (payee >= 0 && at(payee).isEmpty() && !defaultPayee.isEmpty())
            at(payee).setText(defaultPayee);
        if (textFile && creditCard >= 0 && format >= 0 && !at(creditCard).isEmpty() &&
            !(at(format).kind == Slot::Kind::Number && at(format).number == 2))
            at(format).setNumber(2);
        if (dateEntered >= 0)
            at(dateEntered).setStored(now);
        if (enteredBy >= 0)
            at(enteredBy).setText(userId);
    }

    // Converts and stores the record; a value its column cannot take is left out and counted.
    void store(qint64 row)
    {
        // Bound one by one, straight from the record (an unbound value is Null), and unbound once stored:
        // the texts are bound without a copy and the record's bytes change with the next record.
        const auto unbind = qScopeGuard([this] { insert->reset(); });
        for (size_t i = 0; i < values.size(); ++i) {
            const Slot& v = values[i];
            const int parameter = static_cast<int>(i) + 1;
            if (static_cast<int>(i) == checkId) {
                insert->bind(parameter, id);
                continue;
            }
            if (v.isEmpty())
                continue;
            if (v.kind == Slot::Kind::Amount) {
                insert->bind(parameter, QVariant::fromValue(v.amount));
                continue;
            }
            const ColumnInfo& column = columns[static_cast<qsizetype>(i)];
            if (v.kind == Slot::Kind::Stored || (v.kind == Slot::Kind::Text && column.kind.kind == ColumnKind::Text &&
                                                 (column.kind.maxLength == 0 || fits(v.text, column.kind.maxLength)))) {
                // Most values: text that fits its column goes in as it stands.
                insert->bindUtf8(parameter, v.text);
                continue;
            }
            const QVariant value =
                v.kind == Slot::Kind::Number ? QVariant(v.number) : QVariant(QString::fromUtf8(v.text));
            try {
                insert->bind(parameter, toStorageValue(value, column.kind, column.name));
            } catch (const DbError&) {
                lose(row, column.name, "could not be converted");
            }
        }
        try {
            while (insert->step()) {
            }
        } catch (const DbError& e) {
            // A failure that ended the engine's transaction ends the run: nothing may be written outside it.
            // So does one that no later record would escape (a full disk, a lost server).
            if (!importer.m_db.session()->inEngineTransaction() || e.number() == dberr::DiskFull ||
                e.number() == dberr::ConnectionLost)
                throw;
            result.refusedRows.append(row);
            return;
        }
        ++result.imported;
        result.lostValues.append(lost);
    }

    // A large import builds the table's indexes once at its end instead of keeping them in order row by
    // row. The rebuild reads the rows already there too, so it pays once the run has written a third as
    // many as the table held.
    void deferIndexesWhenWorthIt()
    {
        constexpr qint64 kFewest = 5000;
        if (indexesDeferred || result.imported < kFewest)
            return;
        if (rowsBefore < 0)
            rowsBefore =
                importer.m_db.scalar(QStringLiteral("select count(*) from Checks")).toLongLong() - result.imported;
        if (result.imported * 3 >= rowsBefore) {
            upkeep.dropIndexes();
            indexesDeferred = true;
        }
    }

    // One record of the source; false when the run is to end.
    bool record(const TextRecord& fields, qint64 row, bool textFile)
    {
        ++id;
        switch (fill(fields, row, textFile)) {
        case Outcome::Skip:
            result.skippedRows.append(row);
            return true;
        case Outcome::Cancel:
            result.cancelled = true;
            return false;
        case Outcome::Store:
            break;
        }
        applyDefaults(textFile);
        store(row);
        return true;
    }

    bool cancelRequested() const
    {
        return importer.m_cancel != nullptr && importer.m_cancel->load(std::memory_order_relaxed);
    }

    // After each record: every so many, the indexes, the progress and the cancel token. False ends the run.
    bool keepGoing(const ImportProgress& at)
    {
        constexpr qint64 kProgressEvery = 256;
        if (at.records % kProgressEvery != 0)
            return true;
        deferIndexesWhenWorthIt();
        if (importer.m_progress)
            importer.m_progress(at);
        if (cancelRequested()) {
            result.cancelled = true;
            return false;
        }
        return true;
    }

    // The run and the drafts it stored, so that it can be undone. The run's record numbers follow one
    // another from firstId on: no other writer can add a draft while its transaction is open.
    void recordRun()
    {
        if (result.imported == 0)
            return;
        Connection& db = importer.m_db;
        const QString checksum = request.checksum.isEmpty() ? contentChecksum(request.path) : request.checksum;
        db.execute(
            QStringLiteral("insert into ImportRuns (UserID, RunDate, FileName, ContentHash) values (?, ?, ?, ?)"),
            {request.userId.toLongLong(), QString::fromUtf8(now), request.path,
             checksum.isEmpty() ? QVariant() : QVariant(checksum)});
        result.runId = db.lastInsertRowId();
        db.execute(QStringLiteral("insert into ImportedDrafts (CheckID, RunID, Printed) select CheckID, ?, Printed "
                                  "from Checks where CheckID > ? and CheckID <= ?"),
                   {result.runId, result.firstId, id});
    }

    // Stores what the run wrote, unless it was cancelled (the transaction then rolls it all back).
    ImportResult finish(Transaction& transaction, const ImportProgress& at)
    {
        if (result.cancelled)
            return result;
        upkeep.restore();
        recordRun();
        transaction.commit();
        if (importer.m_progress)
            importer.m_progress(at);
        return result;
    }
};

PromptResult Importer::CheckFieldLength(const QString& value, int limit, const QString& column, qint64 row)
{
    if (value.size() <= limit)
        return PromptResult::Fits;
    return m_question.ask(column, row);
}

ImportResult Importer::run(const ImportRequest& request)
{
    requireCommandRight(m_account, CommandId::FileImport);
    switch (request.kind) {
    case ImportFileKind::Text:
        return importText(request);
    case ImportFileKind::Database:
        return importDatabase(request);
    case ImportFileKind::Unknown:
        break;
    }
    ImportResult result;
    result.error = ImportSource::invalidFileMessage(request.path);
    return result;
}

ImportResult Importer::importText(const ImportRequest& request)
{
    Run run(*this, request);
    DelimitedReader reader(request.path, request.delimiter, request.qualifier);
    const auto unreadable = [&] {
        return ImportSource::invalidFileMessage(request.path) + QStringLiteral(" (") + reader.errorString() + u')';
    };
    if (!reader.open()) {
        run.result.error = unreadable();
        return run.result;
    }
    try {
        const BulkWrite bulk(m_db);
        Transaction transaction(m_db);
        run.prepare();
        TextRecord fields;
        qint64 row = 0;
        const bool header = request.skipHeader && reader.next(fields);
        while (!reader.tooLarge() && reader.next(fields)) {
            ++row;
            if (!run.record(fields, row, true) || !run.keepGoing({row, reader.bytesRead(), reader.size()}))
                break;
        }
        // A file that could not be read to its end is not imported in part.
        if (reader.tooLarge())
            throw std::runtime_error(
                DelimitedReader::tooLargeMessage(request.skipHeader && !header ? 0 : row + 1).toStdString());
        if (reader.failed())
            throw std::runtime_error(unreadable().toStdString());
        return run.finish(transaction, {row, reader.bytesRead(), reader.size()});
    } catch (const std::exception& e) {
        ImportResult failed;
        failed.firstId = run.result.firstId;
        failed.error = errorText(e);
        failed.errorOutsideFile = dberr::isCircumstance(errorNumber(e));
        return failed;
    }
}

ImportResult Importer::importDatabase(const ImportRequest& request)
{
    Run run(*this, request);
    try {
        // Reading a table while appending to it would never end.
        if (QFileInfo(request.path).canonicalFilePath() == QFileInfo(m_db.path()).canonicalFilePath()) {
            run.result.error = QStringLiteral("The import file is the database in use.");
            return run.result;
        }
        // The source is only read: it is neither brought up to date nor changed in any other way.
        const DatabasePtr source = Session::openReadOnly(request.path, databasePassword());
        bool hasDrafts = false;
        source->withEngine([&](Engine& engine) {
            for (const CatalogObject& object : engine.objects())
                hasDrafts = hasDrafts || object.name.compare(QLatin1String("Checks"), Qt::CaseInsensitive) == 0;
        });
        if (!hasDrafts) {
            run.result.error = QStringLiteral("The import file has no table Checks.");
            return run.result;
        }
        // Read as an operator's statement: the drafts' table alone, within the time limit.
        auto rows =
            std::make_unique<Statement>(source, QStringLiteral("SELECT * FROM Checks"), StatementOrigin::Operator);
        const qint64 total = rows->columnCount();
        const BulkWrite bulk(m_db);
        Transaction transaction(m_db);
        run.prepare();
        TextRecord fields;
        qint64 row = 0;
        while (rows->step()) {
            ++row;
            fields.clear();
            for (int i = 0; i < total; ++i) {
                const QVariant v = rows->value(i);
                if (v.isNull())
                    fields.append({});
                else if (v.typeId() == QMetaType::QDateTime)
                    fields.append(us::toStorage(v.toDateTime()).toUtf8());
                else if (v.typeId() == QMetaType::Double)
                    fields.append(us::plain(v.toDouble()).toUtf8());
                else
                    fields.append(v.toString().toUtf8());
            }
            if (!run.record(fields, row, false) || !run.keepGoing({row, 0, 0}))
                break;
        }
        return run.finish(transaction, {row, 0, 0});
    } catch (const std::exception& e) {
        ImportResult failed;
        failed.firstId = run.result.firstId;
        const auto* db = dynamic_cast<const DbError*>(&e);
        failed.error =
            db != nullptr && db->number() == dberr::TimedOut ? importing::sourceTimedOutText() : errorText(e);
        failed.errorOutsideFile = dberr::isCircumstance(errorNumber(e));
        return failed;
    }
}

} // namespace vellora
