#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <stdexcept>

namespace vellora {

// An image cash letter file (X9.100-187, 2016 edition, Universal Companion Document): records of
// fixed-width fields, each record led by its length as four big-endian bytes.

// How a field is filled: numbers right-justified with zeros, texts left-justified with blanks, and the
// MICR fields (routing with its symbols taken out, on-us) right-justified with blanks as read on the line.
enum class IclFieldKind { Numeric, Alpha, MicrRight };

struct IclField {
    const char* name;
    int width;
    IclFieldKind kind;
};

// The fixed part of one record type, its fields in order; their widths add up to the fixed length.
struct IclLayout {
    int type = 0;
    QList<IclField> fields;
    int length() const;
    // The first position (0-based) of a field within the record, or -1 for a name it lacks.
    int offsetOf(const char* name) const;
    int widthOf(const char* name) const;
};

// The layouts of the record types the program writes and reads: 01, 10, 20, 25, 26, 50, 52 (its fixed
// part, before the variable fields), 70, 90 and 99. Nothing for another type.
const IclLayout* iclLayout(int type);

// Text of a file in the bank's code page: EBCDIC (code page 037) or ASCII.
enum class IclEncoding { Ebcdic, Ascii };

// ASCII text to the file's code page and back, through the system's converter. A byte that has no
// counterpart is refused with an IclError.
QByteArray toIclText(const QByteArray& ascii, IclEncoding encoding);
QByteArray fromIclText(const QByteArray& bytes, IclEncoding encoding);

// A text as the plain letters a file's text fields carry: accents come off (é is e), letters that do not
// decompose are spelled out (ß is ss, Æ is AE, Ø is O, Ł is L), typographic dashes and quotes become their
// ASCII counterparts, and anything else outside printable ASCII becomes a blank. The result may be
// longer than the text (ß).
QString plainText(const QString& text);

class IclError : public std::runtime_error {
public:
    explicit IclError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One record's fields, filled by name; a field not given is blank. A text field takes plainText() of its
// value. Throws IclError for a name the type lacks or a number wider than its field.
class IclRecord {
public:
    explicit IclRecord(int type);
    IclRecord& set(const char* name, const QString& value);
    IclRecord& set(const char* name, qint64 number);
    // The record's fixed part as ASCII text.
    QByteArray text() const;

private:
    const IclLayout* m_layout;
    QByteArray m_text;
};

// A record as it goes into the file: the length prefix, the fixed part in the code page, then the
// variable bytes (an image) as they are.
QByteArray framedRecord(const QByteArray& asciiText, IclEncoding encoding, const QByteArray& binaryTail = {});

} // namespace vellora
