#pragma once

#include <QList>
#include <QString>

namespace vellora {

// Splits SQL text into tokens so that the dialect step and the record set can look at statements
// without regular expressions over raw text. It knows every quoting form the engine knows, so that what
// it reads as text or a name is what the engine reads as text or a name.
struct SqlToken {
    enum class Type {
        Space,        // blanks and line breaks
        Comment,      // -- to the end of the line, or /* ... */
        Word,         // a name or keyword
        Bracketed,    // [name]
        DoubleQuoted, // "text"
        Backticked,   // `name`
        String,       // 'text'
        DateLiteral,  // #1/31/26#
        Number,
        Parameter, // ?, ?1, :name, @name, $name, $name(anything up to a blank or ")"), $a::b
        Symbol,    // operators and punctuation; <>, <=, >=, !=, || are one token
        Semicolon,
    };
    Type type = Type::Symbol;
    QString text;              // the token exactly as written
    bool unterminated = false; // a quote, bracket, # or /* comment that is never closed

    bool isWord(const char* upper) const;
    bool isSymbol(const char* symbol) const;
    // A Word, Bracketed, DoubleQuoted or Backticked token: one that can stand for a name.
    bool isName() const
    {
        return type == Type::Word || type == Type::Bracketed || type == Type::DoubleQuoted || type == Type::Backticked;
    }
    // The name such a token stands for.
    QString name() const;
    // A name as the engine reads it whatever it spells: in double quotes, inner quotes doubled.
    static QString quoted(const QString& name);
};

class SqlTokenizer {
public:
    // Never fails: an unterminated literal becomes a token that runs to the end of the text, marked
    // unterminated.
    static QList<SqlToken> tokenize(const QString& sql);
    // The index of the next token after i that is neither space nor comment; -1 when none.
    static qsizetype nextSignificant(const QList<SqlToken>& tokens, qsizetype i);
    static qsizetype previousSignificant(const QList<SqlToken>& tokens, qsizetype i);
};

} // namespace vellora
