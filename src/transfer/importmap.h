#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// One source column of the file and the Checks column that receives it (empty: not imported).
struct ImportMapRow {
    int column = 0; // position in the source, from 1
    QString name;   // the source column's name
    QString dbColumn;
    QString sample = {}; // some of its values, as the operator sees them before choosing
    bool operator==(const ImportMapRow&) const = default;
};

// The mapping of the import: one row per source column, in source order, never reordered.
class ImportMap {
public:
    ImportMap() = default;
    // One unassigned row per source column name.
    static ImportMap fromNames(const QStringList& names);

    const QList<ImportMapRow>& rows() const { return m_rows; }
    int size() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void setTarget(int index, const QString& dbColumn) { m_rows[index].dbColumn = dbColumn; }
    // Shows some values of each source column beside its name.
    void setSamples(const QList<QStringList>& samples);
    // Each unassigned source column whose name is one of `targets` (blanks around and case aside) goes to
    // that column. Returns how many did.
    int matchNames(const QStringList& targets);
    bool hasAssignment() const;

    // The target of each source column by position from 0; an empty entry leaves that column out.
    QStringList targets() const;

private:
    QList<ImportMapRow> m_rows;
};

} // namespace vellora
