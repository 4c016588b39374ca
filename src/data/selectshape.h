#pragma once

#include <QString>

namespace vellora {

// What a record source looks like, read from its engine SQL without running it: whether it is a query
// at all, and for the simple form `SELECT <columns> FROM <table> [alias] [WHERE ...] [ORDER BY ...]
// [LIMIT ...]` its parts, so that the selection can be held as row keys and read in pages.
struct SelectShape {
    bool isQuery = false;     // SELECT, or WITH ... SELECT
    bool singleTable = false; // the simple form above, with plain column names in the select list
    QString selectList;       // as written
    QString table;            // the table's name, unquoted
    QString tableRef;         // what qualifies its columns: the alias, or the table as written
    QString from;             // the table and its alias as written
    QString where;            // the condition without WHERE; empty when there is none
    QString orderBy;          // the terms without ORDER BY; empty when there is none
    QString limit;            // the text after LIMIT; empty when there is none

    static SelectShape parse(const QString& engineSql);
};

} // namespace vellora
