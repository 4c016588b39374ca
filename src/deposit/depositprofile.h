#pragma once

#include "deposit/iclrecords.h"
#include "security/workcontext.h"

#include <optional>
#include <QList>
#include <QString>
#include <QTime>

namespace vellora {

class Connection;

// How a profile names its files' cash letters: by the business date and the day's file number
// ("yyMMddNN"), or by a running number of the profile's own.
enum class CashLetterIdRule { Date, Counter };

// One bank the business deposits at, as kept in DepositProfiles.
struct DepositProfile {
    QString name;
    QString destinationRouting; // the bank that receives the files
    QString destinationName;
    QString originRouting; // who sends them
    QString originName;
    QString eceRouting;   // the bank of first deposit, whose items these are
    QString account;      // the business's deposit account there
    QString businessName; // the endorsement's and the addendum's payee
    QString eceName;      // the bank of first deposit's own name, for the cash letter control
    QString contactName;  // who at the business answers the receiver's questions about a file
    QString contactPhone; // ten digits
    // What the receiver's rules say of the file header: the standard's level ("03" is what the Federal
    // Reserve and most receivers take) and the companion document the file follows (blank: none named).
    QString standardLevel = QStringLiteral("03");
    QString companionDocument;
    // When the receiver's day ends and where: a file made after the cut-off, on a weekend or on a holiday
    // belongs to the next banking day, and its times are written in the receiver's zone.
    QTime cutoff = QTime(17, 0);
    QString timeZone = QStringLiteral("America/New_York");
    CashLetterIdRule idRule = CashLetterIdRule::Date;
    bool test = false;
    IclEncoding encoding = IclEncoding::Ebcdic;
    int bundleSize = 300;
    qint64 lastFileNumber = 0;   // the counter of the Counter rule
    qint64 lastItemSequence = 0; // item sequence numbers run on from file to file
};

QString idRuleName(CashLetterIdRule rule);
// A phone number as kept: what was typed without the blanks, dashes, dots and parentheses people write.
QString phoneDigits(const QString& typed);
// The standard levels a file header may carry.
const QStringList& standardLevels();
std::optional<CashLetterIdRule> idRuleFromName(const QString& name);

// Why a profile cannot be kept, in words; empty when it can. The three routing numbers must pass the
// check the drafts' routing numbers pass; names and the account must fit their file fields.
QString depositProfileFault(const DepositProfile& profile);

// The profiles of a file. Adding and removing need the options right, as the options dialog that keeps
// them does; reading needs none.
namespace depositprofiles {
QList<DepositProfile> list(Connection& db);
std::optional<DepositProfile> find(Connection& db, const QString& name);
// Adds a new profile or replaces the one of the same name (its counters kept). Throws
// std::invalid_argument with depositProfileFault's text for a profile that cannot be kept.
void save(const WorkContext& context, const DepositProfile& profile);
// False when there is no profile of that name.
bool remove(const WorkContext& context, const QString& name);
// What numbers a file: its cash letter ID, the letter that tells it from the other files of the day to
// the same bank (A for the first), and the first of the item sequence numbers kept for it.
struct FileNumbers {
    QString cashLetterId;
    QChar fileIdModifier = u'A';
    qint64 firstItemSequence = 1;
};
// Takes the next file's numbers for `items` items, in a short transaction of its own that deposits of
// other clerks wait for, so no two files get the same. The files of a day are counted per receiving bank
// (whatever the file's name or profile), and item sequence numbers per bank of first deposit (shared by
// every profile that names it). The numbers are taken for good: a file that fails leaves a gap, never a
// number given twice.
FileNumbers takeFileNumbers(Connection& db, DepositProfile& profile, const QDate& businessDate, qint64 items);
} // namespace depositprofiles

} // namespace vellora
