#pragma once

#include <QByteArrayView>

namespace vellora::spreadsheet {

// A spreadsheet that opens a delimited file reads a cell starting with one of these as a formula (TAB and
// CR are trimmed away first by some, leaving what follows to be read so).
inline bool isFormulaLead(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Whether a text value needs a leading apostrophe to be shown as text: it starts with a formula's lead,
// or with apostrophes before one, so that the reading back (unguarded) takes exactly one away.
inline bool needsGuard(QByteArrayView utf8)
{
    qsizetype i = 0;
    while (i < utf8.size() && utf8[i] == '\'')
        ++i;
    return i < utf8.size() && isFormulaLead(utf8[i]);
}

// A value as an export wrote it, back as it was: the apostrophe put before a formula's lead goes.
inline QByteArrayView unguarded(QByteArrayView utf8)
{
    return utf8.size() >= 2 && utf8[0] == '\'' && needsGuard(utf8.sliced(1)) ? utf8.sliced(1) : utf8;
}

} // namespace vellora::spreadsheet
