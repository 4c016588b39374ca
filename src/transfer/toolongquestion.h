#pragma once

#include <QString>

namespace vellora {

// What the too-long question returns (frmImportPrompt's result codes).
enum class PromptResult {
    NoChoice = 0,   // OK without a choice: the field is left out
    Fits = 1,       // the value fits its column
    SkipRecord = 2, // leave the whole record out
    SkipField = 3,  // leave this field out, import the rest
    Cancel = 4,     // end the import, leaving the table as it was
};

// Asks what to do with a value longer than its column allows. The window asks with frmImportPrompt, the
// command line answers from its option, tests from a script.
class TooLongQuestion {
public:
    virtual ~TooLongQuestion() = default;
    // `column` is the upper-cased target column, `row` the record's number in the file (from 1).
    virtual PromptResult ask(const QString& column, qint64 row) = 0;

    static QString text(const QString& column, qint64 row)
    {
        return QStringLiteral("The information in the field mapped to ") + column + QStringLiteral(" in Row ") +
               QString::number(row) +
               QStringLiteral(" is larger than the data allows.  Please choose one of the following options:");
    }
};

} // namespace vellora
