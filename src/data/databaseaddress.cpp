#include "data/databaseaddress.h"

#include <QRegularExpression>

namespace vellora::address {

bool isServer(const QString& location)
{
    const QString t = location.trimmed();
    if (t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // A keyword string starts with one of libpq's keywords and an equals sign.
    static const QRegularExpression keywords(
        QStringLiteral("^(host|hostaddr|port|dbname|user|service|sslmode|application_name|options)\\s*=\\s*\\S"),
        QRegularExpression::CaseInsensitiveOption);
    return keywords.match(t).hasMatch();
}

QString shown(const QString& location)
{
    if (!isServer(location))
        return location;
    QString s = location;
    // postgresql://user:secret@host/db
    static const QRegularExpression urlPassword(QStringLiteral("^(postgres(?:ql)?://[^:/@?]*):[^@/?]*@"),
                                                QRegularExpression::CaseInsensitiveOption);
    s.replace(urlPassword, QStringLiteral("\\1:***@"));
    // ...?password=secret&...
    static const QRegularExpression queryPassword(QStringLiteral("([?&]password=)[^&]*"),
                                                  QRegularExpression::CaseInsensitiveOption);
    s.replace(queryPassword, QStringLiteral("\\1***"));
    // password=secret or password='sec ret'
    static const QRegularExpression keywordPassword(
        QStringLiteral("(\\bpassword\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    s.replace(keywordPassword, QStringLiteral("\\1***"));
    return s;
}

} // namespace vellora::address
