#include "deposit/depositprofile.h"

#include "common/controlchars.h"
#include "data/connection.h"
#include "data/engine.h"
#include "data/session.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "register/routingnumber.h"
#include "security/commandrights.h"

#include <functional>
#include <QDate>
#include <QTimeZone>
#include <stdexcept>
#include <tuple>

namespace vellora {

namespace {

// The widths of the file fields each value goes into.
constexpr int kNameWidth = 18;
constexpr int kAccountWidth = 18;
constexpr int kContactWidth = 14;
constexpr int kPhoneDigits = 10;
constexpr int kMaxBundle = 9999;

const QString kColumns = QStringLiteral(
    "ProfileName, DestinationRouting, DestinationName, OriginRouting, OriginName, EceRouting, DepositAccount, "
    "BusinessName, IdRule, TestFile, AsciiText, BundleSize, LastFileNumber, LastItemSequence, StandardLevel, EceName, "
    "ContactName, ContactPhone, CompanionDocument, CutoffTime, TimeZone");

DepositProfile fromRow(Statement& st)
{
    DepositProfile p;
    p.name = st.value(0).toString();
    p.destinationRouting = st.value(1).toString();
    p.destinationName = st.value(2).toString();
    p.originRouting = st.value(3).toString();
    p.originName = st.value(4).toString();
    p.eceRouting = st.value(5).toString();
    p.account = st.value(6).toString();
    p.businessName = st.value(7).toString();
    p.idRule = idRuleFromName(st.value(8).toString()).value_or(CashLetterIdRule::Date);
    p.test = st.value(9).toInt() != 0;
    p.encoding = st.value(10).toInt() != 0 ? IclEncoding::Ascii : IclEncoding::Ebcdic;
    p.bundleSize = st.value(11).toInt();
    p.lastFileNumber = st.value(12).toLongLong();
    p.lastItemSequence = st.value(13).toLongLong();
    // A profile kept before these settings has none: it takes the defaults.
    const DepositProfile defaults;
    const auto text = [&](int column, const QString& fallback) {
        const QVariant v = st.value(column);
        return v.isNull() || v.toString().isEmpty() ? fallback : v.toString();
    };
    p.standardLevel = text(14, defaults.standardLevel);
    p.eceName = text(15, {});
    p.contactName = text(16, {});
    p.contactPhone = text(17, {});
    p.companionDocument = text(18, {});
    p.cutoff = QTime::fromString(text(19, {}), QStringLiteral("HH:mm"));
    if (!p.cutoff.isValid())
        p.cutoff = defaults.cutoff;
    p.timeZone = text(20, defaults.timeZone);
    return p;
}

} // namespace

QString idRuleName(CashLetterIdRule rule)
{
    return rule == CashLetterIdRule::Counter ? QStringLiteral("counter") : QStringLiteral("date");
}

QString phoneDigits(const QString& typed)
{
    QString digits;
    for (const QChar c : typed.trimmed())
        if (!QStringLiteral(" -.()").contains(c))
            digits += c;
    return digits;
}

const QStringList& standardLevels()
{
    static const QStringList levels{QStringLiteral("03"), QStringLiteral("30"), QStringLiteral("35")};
    return levels;
}

std::optional<CashLetterIdRule> idRuleFromName(const QString& name)
{
    if (name.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0 || name.isEmpty())
        return CashLetterIdRule::Date;
    if (name.compare(QLatin1String("counter"), Qt::CaseInsensitive) == 0)
        return CashLetterIdRule::Counter;
    return std::nullopt;
}

QString depositProfileFault(const DepositProfile& p)
{
    if (p.name.trimmed().isEmpty())
        return QStringLiteral("A deposit profile needs a name.");
    // The names go into the file's records and onto the terminal, where a control character would act.
    const std::pair<const char*, QString> texts[] = {
        {"profile name", p.name},          {"destination name", p.destinationName}, {"origin name", p.originName},
        {"business name", p.businessName}, {"ECE institution name", p.eceName},     {"contact name", p.contactName}};
    for (const auto& [what, text] : texts)
        if (hasControlCharacter(text))
            return controlCharacterFault(QLatin1String(what));
    const std::pair<const char*, QString> routings[] = {
        {"destination", p.destinationRouting}, {"origin", p.originRouting}, {"ECE institution", p.eceRouting}};
    for (const auto& [what, rtn] : routings) {
        if (!ValidateRTN(rtn))
            return QStringLiteral("The %1 routing number \"%2\" is not a valid routing number: it needs nine digits "
                                  "that pass the check digit.")
                .arg(QLatin1String(what), rtn);
    }
    if (p.account.trimmed().isEmpty() || p.account.size() > kAccountWidth)
        return QStringLiteral("The deposit account must have 1 to %1 characters.").arg(kAccountWidth);
    for (const QChar c : p.account)
        if (!c.isDigit() && c != u'-' && c != u' ')
            return QStringLiteral("The deposit account \"%1\" may hold only digits, dashes and blanks.").arg(p.account);
    if (p.bundleSize < 1 || p.bundleSize > kMaxBundle)
        return QStringLiteral("The items per bundle must be from 1 to %1.").arg(kMaxBundle);
    const std::tuple<const char*, QString, int> names[] = {{"destination name", p.destinationName, kNameWidth},
                                                           {"origin name", p.originName, kNameWidth},
                                                           {"ECE institution name", p.eceName, kNameWidth},
                                                           {"contact name", p.contactName, kContactWidth}};
    for (const auto& [what, name, width] : names)
        if (name.size() > width)
            return QStringLiteral("The %1 \"%2\" is longer than the %3 characters a file carries.")
                .arg(QLatin1String(what), name)
                .arg(width);
    bool phoneDigits = p.contactPhone.isEmpty() || p.contactPhone.size() == kPhoneDigits;
    for (const QChar c : p.contactPhone)
        phoneDigits = phoneDigits && c >= u'0' && c <= u'9';
    if (!phoneDigits)
        return QStringLiteral("The contact phone number \"%1\" must have ten digits.").arg(p.contactPhone);
    if (!standardLevels().contains(p.standardLevel))
        return QStringLiteral("The standard level \"%1\" must be one of %2.")
            .arg(p.standardLevel, standardLevels().join(QStringLiteral(", ")));
    if (p.companionDocument.size() > 1 || (p.companionDocument.size() == 1 &&
                                           !(p.companionDocument.at(0).isDigit() ||
                                             (p.companionDocument.at(0) >= u'A' && p.companionDocument.at(0) <= u'Z'))))
        return QStringLiteral("The companion document indicator \"%1\" must be one digit or capital letter, or none.")
            .arg(p.companionDocument);
    if (!p.cutoff.isValid())
        return QStringLiteral("The cut-off time is not a time of day.");
    if (!QTimeZone(p.timeZone.toUtf8()).isValid())
        return QStringLiteral("The time zone \"%1\" is not one the system knows: give a name such as "
                              "America/New_York.")
            .arg(p.timeZone);
    return {};
}

namespace depositprofiles {

QList<DepositProfile> list(Connection& db)
{
    QList<DepositProfile> out;
    auto st =
        db.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM DepositProfiles ORDER BY ProfileName"));
    while (st->step())
        out << fromRow(*st);
    return out;
}

std::optional<DepositProfile> find(Connection& db, const QString& name)
{
    auto st = db.prepare(QStringLiteral("SELECT ") + kColumns +
                         QStringLiteral(" FROM DepositProfiles WHERE ProfileName = ?"));
    st->bindAll({name});
    if (!st->step())
        return std::nullopt;
    DepositProfile p = fromRow(*st);
    st->reset();
    return p;
}

void save(const WorkContext& context, const DepositProfile& p)
{
    requireCommandRight(context.account, CommandId::FileOptions);
    if (const QString fault = depositProfileFault(p); !fault.isEmpty())
        throw std::invalid_argument(fault.toStdString());
    Connection& db = context.db;
    Transaction tx(db);
    const QVariantList values{p.destinationRouting,
                              p.destinationName,
                              p.originRouting,
                              p.originName,
                              p.eceRouting,
                              p.account,
                              p.businessName,
                              idRuleName(p.idRule),
                              p.test ? -1 : 0,
                              p.encoding == IclEncoding::Ascii ? -1 : 0,
                              p.bundleSize,
                              p.standardLevel,
                              p.eceName,
                              p.contactName,
                              p.contactPhone,
                              p.companionDocument,
                              p.cutoff.toString(QStringLiteral("HH:mm")),
                              p.timeZone};
    if (find(db, p.name)) {
        QVariantList args = values;
        args << p.name;
        db.execute(QStringLiteral("UPDATE DepositProfiles SET DestinationRouting = ?, DestinationName = ?, "
                                  "OriginRouting = ?, OriginName = ?, EceRouting = ?, DepositAccount = ?, "
                                  "BusinessName = ?, IdRule = ?, TestFile = ?, AsciiText = ?, BundleSize = ?, "
                                  "StandardLevel = ?, EceName = ?, ContactName = ?, ContactPhone = ?, "
                                  "CompanionDocument = ?, CutoffTime = ?, TimeZone = ? WHERE ProfileName = ?"),
                   args);
    } else {
        QVariantList args{p.name.trimmed()};
        args += values;
        db.execute(QStringLiteral("INSERT INTO DepositProfiles (ProfileName, DestinationRouting, DestinationName, "
                                  "OriginRouting, OriginName, EceRouting, DepositAccount, BusinessName, IdRule, "
                                  "TestFile, AsciiText, BundleSize, StandardLevel, EceName, ContactName, ContactPhone, "
                                  "CompanionDocument, CutoffTime, TimeZone, LastFileNumber, LastItemSequence) VALUES "
                                  "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                   args);
    }
    tx.commit();
}

bool remove(const WorkContext& context, const QString& name)
{
    requireCommandRight(context.account, CommandId::FileOptions);
    Transaction tx(context.db);
    if (!find(context.db, name))
        return false;
    context.db.execute(QStringLiteral("DELETE FROM DepositProfiles WHERE ProfileName = ?"), {name});
    tx.commit();
    return true;
}

namespace {

constexpr qint64 kNumberingLock = 3; // the deposit files' numbers

// A counter of DepositCounters moved on by `step`; a counter not kept yet starts from `seed`. Returns the
// value before the step.
qint64 advance(Connection& db, const QString& name, qint64 step, const std::function<qint64()>& seed)
{
    const QVariant stored = db.scalar(QStringLiteral("SELECT Value FROM DepositCounters WHERE Name = ?"), {name});
    if (!stored.isValid()) {
        const qint64 start = seed();
        db.execute(QStringLiteral("INSERT INTO DepositCounters (Name, Value) VALUES (?, ?)"), {name, start + step});
        return start;
    }
    const qint64 value = stored.toLongLong();
    db.execute(QStringLiteral("UPDATE DepositCounters SET Value = ? WHERE Name = ?"), {value + step, name});
    return value;
}

} // namespace

FileNumbers takeFileNumbers(Connection& db, DepositProfile& p, const QDate& businessDate, qint64 items)
{
    Transaction tx(db);
    db.database()->withEngine([](Engine& engine) { engine.lockUntilCommit(kNumberingLock); });
    const QDateTime dayStart(businessDate, QTime(0, 0));
    const QDateTime dayEnd(businessDate.addDays(1), QTime(0, 0));
    // The day's files to this bank so far; a database from before the counter counts its deposits.
    const qint64 ofTheDay = advance(
        db, QStringLiteral("files:%1:%2").arg(p.destinationRouting, businessDate.toString(Qt::ISODate)), 1, [&] {
            return db
                .scalar(
                    QStringLiteral("SELECT COUNT(DISTINCT d.FileName) FROM DepositedDrafts d JOIN DepositProfiles p "
                                   "ON p.ProfileName = d.ProfileName WHERE p.DestinationRouting = ? AND "
                                   "d.DepositDate >= ? AND d.DepositDate < ?"),
                    {p.destinationRouting, dayStart, dayEnd})
                .toLongLong();
        });
    const qint64 lastItem = advance(db, QStringLiteral("items:") + p.eceRouting, items, [&] {
        return db
            .scalar(QStringLiteral("SELECT MAX(LastItemSequence) FROM DepositProfiles WHERE EceRouting = ?"),
                    {p.eceRouting})
            .toLongLong();
    });
    p.lastFileNumber =
        db.scalar(QStringLiteral("SELECT LastFileNumber FROM DepositProfiles WHERE ProfileName = ?"), {p.name})
            .toLongLong() +
        1;
    FileNumbers numbers;
    if (p.idRule == CashLetterIdRule::Counter)
        numbers.cashLetterId = QStringLiteral("%1").arg(p.lastFileNumber % 100000000, 8, 10, QLatin1Char('0'));
    else
        numbers.cashLetterId = businessDate.toString(QStringLiteral("yyMMdd")) +
                               QStringLiteral("%1").arg((ofTheDay + 1) % 100, 2, 10, QLatin1Char('0'));
    numbers.fileIdModifier = QChar(u'A' + static_cast<char16_t>(ofTheDay % 26));
    numbers.firstItemSequence = lastItem + 1;
    p.lastItemSequence = lastItem + items;
    db.execute(
        QStringLiteral("UPDATE DepositProfiles SET LastFileNumber = ?, LastItemSequence = ? WHERE ProfileName = ?"),
        {p.lastFileNumber, p.lastItemSequence, p.name});
    tx.commit();
    return numbers;
}

} // namespace depositprofiles

} // namespace vellora
