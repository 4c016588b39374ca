#pragma once

#include "data/columnkind.h"
#include "data/database.h"

#include <chrono>
#include <memory>
#include <optional>
#include <QByteArrayView>
#include <QVariant>

namespace vellora {

// One prepared statement in the engine's own SQL (already translated). Values come back converted
// by the column's declared kind: yes/no as -1/0, date-times as QDateTime, money as a Money
// (bound, a Money takes its stored form). An operator's
// statement may only read the drafts (see Session::prepare), and a run of it that spends longer than
// Session::operatorTimeLimit() in the engine stops with a TimedOut error.
class Statement {
public:
    Statement(DatabasePtr db, const QString& engineSql, StatementOrigin origin = StatementOrigin::Program);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The program's own SQL (Connection::prepare) reads and writes amounts in dollars: a Money bound to it
    // is dollars too. Engine SQL binds it in its stored form.
    void setAmountsInDollars() { m_amountsInDollars = true; }
    void bind(int index, const QVariant& value); // index from 1
    void bindAll(const QVariantList& values);
    // A UTF-8 text, not copied: the bytes must stay as they are until the statement is reset.
    void bindUtf8(int index, QByteArrayView text);
    bool step(); // true while a row is available
    void reset();
    qint64 run(const QVariantList& values = {}); // bind, step to the end, return the rows changed

    int columnCount() const;
    QString columnName(int i) const;
    ColumnKindInfo columnKind(int i) const;
    QVariant value(int i) const;
    qint64 int64(int i) const;
    // An amount column's value in whole ten-thousandths, whatever form the engine keeps it in.
    std::optional<qint64> amountUnits(int i) const;
    bool isNull(int i) const;
    bool isReadOnly() const;

    // The value of the current row as the engine holds it, unconverted, for readers of many rows that
    // cannot afford a QVariant per field. Views stay valid until the next step or reset.
    ValueType valueType(int i) const;
    double real(int i) const;
    QByteArrayView utf8(int i) const; // text (a number is read as its text), not copied
    QByteArrayView blob(int i) const;
    // Reads one row's fields under one hold of the engine instead of one each; it must end before the
    // statement steps again.
    class RowReading {
    public:
        explicit RowReading(const Statement& statement);
        ~RowReading();
        RowReading(const RowReading&) = delete;
        RowReading& operator=(const RowReading&) = delete;

    private:
        const EngineStatement& m_statement;
    };

    // "The condition ran past its time limit of 30 seconds and was stopped."
    static QString timeLimitText(std::chrono::milliseconds limit);

private:
    bool finishStep(StepResult result);

    DatabasePtr m_db;
    std::unique_ptr<EngineStatement> m_stmt;
    StatementOrigin m_origin = StatementOrigin::Program;
    bool m_amountsInDollars = false;
    std::chrono::steady_clock::duration m_spent{};
    QList<ColumnKindInfo> m_kinds;
};

} // namespace vellora
