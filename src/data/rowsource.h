#pragma once

#include "data/columnkind.h"

#include <optional>
#include <QList>
#include <QString>
#include <QVariant>

namespace vellora {

struct SourceField {
    QString name;
    ColumnKindInfo kind;
    QString tableColumn; // the column it writes to; empty when it cannot be changed
};

// Where a record set's rows come from. Rows count from 0 in the selection's order; a row is handed out
// by value, so it stays valid whatever the source later frees.
class RowSource {
public:
    virtual ~RowSource() = default;

    virtual const QList<SourceField>& fields() const = 0;
    virtual qsizetype count() const = 0;
    virtual QVariantList row(qsizetype index) const = 0;
    // Reads the selection anew.
    virtual void reload() = 0;
    // The first row at or after `from` whose field equals the value (text without regard to case).
    virtual std::optional<qsizetype> find(int field, const QVariant& value, qsizetype from) const = 0;
    // How many rows' values have been read so far (a measure of laziness, for views and tests).
    virtual qsizetype rowsRead() const = 0;

    // Keyed sources name each row by its table key (rowid); the others cannot be changed.
    virtual bool hasKeys() const { return false; }
    virtual qint64 key(qsizetype) const { return -1; }
    virtual std::optional<qsizetype> positionOfKey(qint64) const { return std::nullopt; }
    // Row changes made through the record set: the key list follows them without a re-read.
    virtual void appendKey(qint64) {}
    virtual void removeAt(qsizetype) {}
    virtual void forgetValues() {}
};

} // namespace vellora
