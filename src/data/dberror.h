#pragma once

#include "common/numberederror.h"

#include <QString>
#include <stdexcept>

namespace vellora {

// An engine error: a number the program can react to and a description to show.
class DbError : public std::runtime_error, public NumberedError {
public:
    DbError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    int errorNumber() const override { return m_number; }
    QString errorDescription() const override { return m_description; }

private:
    int m_number;
    QString m_description;
};

// The engine error numbers the program knows by number.
namespace dberr {
inline constexpr int Cancelled = 3059;          // the statement was stopped before it finished
inline constexpr int WriteConflict = 3197;      // another user changed the row since it was read
inline constexpr int TimedOut = 3234;           // an operator's statement ran past its time limit
inline constexpr int NoPermission = 3033;       // the account or login may not do this (the server's guards)
inline constexpr int NoReadPermission = 3112;   // the account may not read as the operator's statements must
inline constexpr int NoCurrentRecord = 3021;    // BOF or EOF, or the current record was deleted
inline constexpr int DuplicateKey = 3022;       // a unique key would repeat
inline constexpr int FileNotFound = 3024;       // no database file at the path
inline constexpr int NotValidPassword = 3031;   // the file's password does not match
inline constexpr int SyntaxError = 3075;        // the statement cannot be read
inline constexpr int FieldTooSmall = 3163;      // text longer than its column
inline constexpr int ItemNotFound = 3265;       // no field or table of that name
inline constexpr int NotUpdatable = 3251;       // the record set cannot be changed
inline constexpr int UnrecognizedFormat = 3343; // the file is not a database
inline constexpr int TypeMismatch = 3421;       // a value of the wrong type for its column
inline constexpr int NotAllowedClosed = 3704;   // operation on a closed connection or record set
inline constexpr int ReadOnlyRefused = 3709;    // a write or a second statement where one query is allowed
inline constexpr int Busy = 3260;               // locked by another user
inline constexpr int DiskFull = 3026;           // no space left on the device that holds the database
inline constexpr int ConnectionLost = 3151;     // the connection to the database server ended
inline constexpr int General = 3146;            // anything else the engine reports

// Whether the error comes from what befell the work (a lost connection, a full disk, a lock, a stop or a
// time limit) rather than from the statement or the data: its message names the cause and is shown as it
// is, never as a fault of what the operator typed or gave.
inline bool isCircumstance(int number)
{
    switch (number) {
    case ConnectionLost:
    case DiskFull:
    case Busy:
    case WriteConflict:
    case Cancelled:
    case TimedOut:
        return true;
    default:
        return false;
    }
}
} // namespace dberr

} // namespace vellora
