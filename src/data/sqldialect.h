#pragma once

#include <QSet>
#include <QString>

namespace vellora {

class Engine;

// The program's statements, and the conditions operators type, are written in the desktop-database
// dialect: #1/31/26# dates, TRUE/Yes/On as -1, DELETE * FROM, [names], "text" literals, & to join text.
// This step rewrites them, token by token, into SQL the engine runs.
class SqlDialect {
public:
    // Throws DbError (syntax error) for a date literal that is not a date, and for a quote, bracket or
    // comment that is never closed.
    // Amounts in a statement are in dollars (see amountsInDollars).
    static QString translate(const QString& sql);

    // In engine SQL, the given money columns (upper-case names) are dollars to the statement, whatever form
    // the engine keeps them in (a file and a server both keep dollars; vl_dollars and vl_units only round there): a
    // column it computes or compares with becomes its amount in dollars (a whole number when it is whole, as before),
    // so "Amount > 25" means dollars, and the amount an INSERT ... VALUES or an UPDATE ... SET writes to one becomes
    // "vl_units(...)", its stored form. A column the outermost SELECT returns as it is, a bare sort or group key and a
    // copy (INSERT ... SELECT) stay as they are: the first comes back as an exact amount by its declared type, the
    // stored order is the order of dollars, and a copy keeps the stored form. Only names and whole values are wrapped,
    // in parentheses, so the text around them keeps its meaning.
    static QString amountsInDollars(const QString& engineSql, const QSet<QString>& moneyColumns);

    // In engine SQL, wraps each of the given columns (upper-case names) that stands before LIKE so that
    // it matches the date as the program displays it. Statements apply it with the date columns of
    // their database.
    static QString matchDatesAsDisplayed(const QString& engineSql, const QSet<QString>& dateColumns);
    // The columns of the database's tables and views declared DATETIME or DATE, in upper case.
    static QSet<QString> dateColumnsOf(Engine& engine);

    // In engine SQL, adds to each "column LIKE 'prefix%'" of the given columns (upper-case names) the
    // range that every match lies in, compared without regard to case, so the engine can read that
    // range from an index instead of testing every row. The LIKE stays and still decides: the added
    // range never changes which rows a statement finds.
    static QString rangeForPrefixLike(const QString& engineSql, const QSet<QString>& columns);
    // The columns (upper case) for which that range helps and is sound: text columns that lead an index
    // compared without regard to case, and that are text wherever a table or view has a column of the name.
    static QSet<QString> prefixSearchColumnsOf(Engine& engine);
};

} // namespace vellora
