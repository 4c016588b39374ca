#pragma once

#include <QString>
#include <QStringList>

namespace vellora {

class Connection;

// Takes a table's plain indexes away for a bulk write and builds them again before the write commits:
// one build from the finished table sorts its keys once, where keeping them in order row by row costs
// several times more on a large table. Only indexes that refuse no row are taken (a unique one would
// refuse its rows at the rebuild instead of one by one). The drop belongs to the open transaction, so a
// rollback, however it comes, brings the indexes back as they were.
class DeferredIndexes {
public:
    DeferredIndexes(Connection& db, QString table) : m_db(db), m_table(std::move(table)) {}

    // Drops the indexes; only inside a transaction. Does nothing when they are already dropped.
    void drop();
    // Builds again what drop() took away, from the statements that made them.
    void rebuild();
    bool isDropped() const { return m_dropped; }

private:
    Connection& m_db;
    QString m_table;
    QStringList m_definitions;
    bool m_dropped = false;
};

} // namespace vellora
