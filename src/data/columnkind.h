#pragma once

#include <optional>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vellora {

// What the program stores in a column, read from the column's declared type.
enum class ColumnKind { Integer, Text, Money, Double, DateTime, YesNo, Other };

struct ColumnKindInfo {
    ColumnKind kind = ColumnKind::Other;
    int maxLength = 0; // TEXT(n): most characters; 0 = unlimited
};

ColumnKindInfo columnKindFromDeclaredType(const QString& declaredType);

// Converts a value given by the program (or typed by an operator) into what the column stores.
// Throws DbError (type mismatch, field too small) when the column cannot hold it.
QVariant toStorageValue(const QVariant& value, const ColumnKindInfo& info, const QString& columnName);

// Reads a stored date-time. The program writes them as `YYYY-MM-DD HH:MM:SS`, which is read digit by
// digit; any other text goes through the general date reader. Empty when it is no date.
std::optional<QDateTime> dateTimeFromStorage(const char* utf8, qsizetype length);

} // namespace vellora
