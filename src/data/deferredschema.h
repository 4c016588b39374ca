#pragma once

#include <QString>
#include <QStringList>

namespace vellora {

class Connection;

// Takes a table's upkeep away for a bulk write and puts it back before the write commits.
// - Plain indexes: one build from the finished table sorts its keys once, where keeping them in order
//   row by row costs several times more on a large table. Only indexes that refuse no row are taken (a
//   unique one would refuse its rows at the rebuild instead of one by one).
// - A trigger, for a write whose rows are already what the trigger would make them: every row the
//   trigger watches makes the engine keep a statement journal.
// The drops belong to the open transaction, so a rollback, however it comes, brings everything back as
// it was.
class DeferredSchema {
public:
    DeferredSchema(Connection& db, QString table) : m_db(db), m_table(std::move(table)) {}

    // Only inside a transaction. Each does nothing when what it takes is already taken (or missing).
    void dropIndexes();
    void dropTrigger(const QString& name);
    // Builds again what was taken away, from the statements that made it.
    void restore();

private:
    void requireTransaction() const;
    void drop(const QString& kind, const QString& name, const QString& definition);

    Connection& m_db;
    QString m_table;
    QStringList m_definitions; // indexes first, as they were taken
};

// Tells the engine a long bulk write runs while it lives, so it may size its caches for one; its own
// settings come back afterwards.
class BulkWrite {
public:
    explicit BulkWrite(Connection& db);
    ~BulkWrite();
    BulkWrite(const BulkWrite&) = delete;
    BulkWrite& operator=(const BulkWrite&) = delete;

private:
    Connection& m_db;
};

} // namespace vellora
