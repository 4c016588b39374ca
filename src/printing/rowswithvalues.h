#pragma once

#include "printing/reportrenderer.h"

#include <QVariantMap>

namespace vellora {

// Another source's rows with a few values of the job added to each one (a value of the row itself wins).
class RowsWithValues final : public ReportRows {
public:
    RowsWithValues(ReportRows& rows, QVariantMap values) : m_rows(rows), m_values(std::move(values)) {}
    int count() const override { return m_rows.count(); }
    bool next(QVariantMap& row) override
    {
        if (!m_rows.next(row))
            return false;
        for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
            if (!row.contains(it.key()))
                row.insert(it.key(), it.value());
        }
        return true;
    }

private:
    ReportRows& m_rows;
    QVariantMap m_values;
};

} // namespace vellora
