#pragma once

#include "data/columnkind.h"
#include "data/database.h"

#include <chrono>
#include <QByteArrayView>
#include <QVariant>

struct sqlite3_stmt;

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
    bool isNull(int i) const;
    bool isReadOnly() const;

    sqlite3_stmt* handle() const { return m_stmt; }

    // "The condition ran past its time limit of 30 seconds and was stopped."
    static QString timeLimitText(std::chrono::milliseconds limit);

private:
    bool finishStep(int rc);

    DatabasePtr m_db;
    sqlite3_stmt* m_stmt = nullptr;
    StatementOrigin m_origin = StatementOrigin::Program;
    std::chrono::steady_clock::duration m_spent{};
    QList<ColumnKindInfo> m_kinds;
};

} // namespace vellora
