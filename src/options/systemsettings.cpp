/*
 * Reads the one System row into SystemSettings, writes it back stage by stage, and keeps a
 * process-wide live copy. load reads each column through a RecordSet that lives only in an inner
 * block. loadLive also replaces the live copy and pushes the logins into the start-up values. save
 * opens its own connection on the context's database file, sets each field, updates, closes, then
 * reopens and reads the row again. When a DbError or another exception stops it, save reports the
 * last stage it reached.
 */
#include "options/systemsettings.h"

#include "common/appcontext.h"
#include "common/startupvalues.h"
#include "common/usformat.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "security/commandrights.h"
#include "security/workcontext.h"

#include <memory>

namespace vellora {

namespace {

const QString kTable = QStringLiteral("System");

// A null column gives an empty QString.
QString text(const RecordSet& rs, const char* column)
{
    const QVariant v = rs.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

// Any nonzero integer counts as set; null or non-numeric values convert to 0 and read as false.
bool yesNo(const RecordSet& rs, const char* column)
{
    return rs.value(QLatin1String(column)).toLongLong() != 0;
}

double number(const RecordSet& rs, const char* column)
{
    return rs.value(QLatin1String(column)).toDouble();
}

// The column's integer is cast to ColorNumber as it stands; null gives 0.
ColorNumber color(const RecordSet& rs, const char* column)
{
    return static_cast<ColorNumber>(rs.value(QLatin1String(column)).toLongLong());
}

} // namespace

// Only the first row is read. The RecordSet is destroyed at the end of the inner block, before the
// copy is returned.
SystemSettings SystemSettings::load(Connection& db)
{
    SystemSettings s;
    {
        RecordSet rs(db, kTable);
        rs.moveFirst();
        s.userName = text(rs, "UserName");
        s.password = text(rs, "Password");
        s.dusn = text(rs, "DUSN");
        s.dePwd = text(rs, "DEPwd");
        s.sigFontBold = yesNo(rs, "SigFontBold");
        s.sigFontItalic = yesNo(rs, "SigFontItalic");
        s.sigFontName = text(rs, "SigFontName");
        s.sigFontSize = number(rs, "SigFontSize");
        s.sigColor = color(rs, "SigColor");
        s.defaultAcctNum = text(rs, "DefaultAcctNum");
        s.micrFont = text(rs, "MICRFont");
        s.micrSize = number(rs, "MICRSize");
        s.defaultPayee = text(rs, "DefaultPayee");
        s.reportFontBold = yesNo(rs, "ReportFontBold");
        s.reportFontItalic = yesNo(rs, "ReportFontItalic");
        s.reportFontName = text(rs, "ReportFontName");
        s.reportFontSize = number(rs, "ReportFontSize");
        s.reportFontColor = color(rs, "ReportFontColor");
        s.defaultRoutingNum = text(rs, "DefaultRoutingNum");
        s.user1Label = text(rs, "User1Label");
        s.user2Label = text(rs, "User2Label");
        s.batchCheckFile = text(rs, "BatchCheckFile");
        s.singleCheckFile = text(rs, "SingleCheckFile");
        s.useAccountDefaults = yesNo(rs, "UseAccountDefaults");
    }
    return s;
}

// If load throws, neither the live copy nor the start-up values change, because the exception
// leaves before either assignment.
SystemSettings SystemSettings::loadLive(Connection& db)
{
    SystemSettings s = load(db);
    liveSettings() = s;
    s.copyCredentialsToStartup();
    return s;
}

// "10 - " followed by the signature, report and MICR sizes as us::plain writes them, joined by " -
// ". It stands in the stage sequence between "9" and "11".
QString SystemSettings::fontStageMarker() const
{
    return QStringLiteral("10 - ") + us::plain(sigFontSize) + QStringLiteral(" - ") + us::plain(reportFontSize) +
           QStringLiteral(" - ") + us::plain(micrSize);
}

// The right is checked outside the try, so a refusal leaves before any stage is named or the file
// is opened, and no prompter message is shown.
bool SystemSettings::save(const WorkContext& context) const
{
    requireCommandRight(context.account, CommandId::FileOptions);
    // The context's connection is used only for its path; the writes go through the fresh
    // connection c.
    const QString file = context.db.path();
    // Each stage names itself, so that a failure tells how far the write got.
    QString step;
    try {
        step = QStringLiteral("1");
        Connection c;
        c.openFile(file, databasePassword());
        step = QStringLiteral("2");
        auto rs = std::make_unique<RecordSet>(c, kTable, CursorType::Static, LockType::Optimistic);
        step = QStringLiteral("3");
        rs->moveFirst();
        step = QStringLiteral("4");
        rs->setValue(QStringLiteral("SigFontBold"), sigFontBold);
        step = QStringLiteral("5");
        rs->setValue(QStringLiteral("SigFontItalic"), sigFontItalic);
        step = QStringLiteral("6");
        rs->setValue(QStringLiteral("SigFontName"), sigFontName);
        step = QStringLiteral("7");
        rs->setValue(QStringLiteral("SigFontSize"), sigFontSize);
        step = QStringLiteral("8");
        rs->setValue(QStringLiteral("SigColor"), sigColor);
        step = QStringLiteral("9");
        rs->setValue(QStringLiteral("DefaultAcctNum"), defaultAcctNum);
        // Stage 10 uses the marker in place of a plain number, so a failure here also reports the
        // three font sizes.
        step = fontStageMarker();
        rs->setValue(QStringLiteral("MICRFont"), micrFont);
        step = QStringLiteral("11");
        rs->setValue(QStringLiteral("DefaultPayee"), defaultPayee);
        step = QStringLiteral("12");
        rs->setValue(QStringLiteral("ReportFontBold"), reportFontBold);
        step = QStringLiteral("13");
        rs->setValue(QStringLiteral("ReportFontItalic"), reportFontItalic);
        step = QStringLiteral("14");
        rs->setValue(QStringLiteral("ReportFontName"), reportFontName);
        step = QStringLiteral("15");
        rs->setValue(QStringLiteral("ReportFontSize"), reportFontSize);
        step = QStringLiteral("16");
        rs->setValue(QStringLiteral("ReportFontColor"), reportFontColor);
        step = QStringLiteral("17");
        rs->setValue(QStringLiteral("DefaultRoutingNum"), defaultRoutingNum);
        step = QStringLiteral("18");
        rs->setValue(QStringLiteral("UseAccountDefaults"), useAccountDefaults);
        step = QStringLiteral("19");
        rs->setValue(QStringLiteral("User1Label"), user1Label);
        step = QStringLiteral("20");
        rs->setValue(QStringLiteral("User2Label"), user2Label);
        step = QStringLiteral("21");
        rs->setValue(QStringLiteral("BatchCheckFile"), batchCheckFile);
        step = QStringLiteral("22");
        rs->setValue(QStringLiteral("UserName"), userName);
        step = QStringLiteral("23");
        rs->setValue(QStringLiteral("Password"), password);
        step = QStringLiteral("24");
        rs->setValue(QStringLiteral("DUSN"), dusn);
        step = QStringLiteral("25");
        rs->setValue(QStringLiteral("DEPwd"), dePwd);
        step = QStringLiteral("26");
        rs->setValue(QStringLiteral("SingleCheckFile"), singleCheckFile);
        step = QStringLiteral("27");
        rs->update();
        step = QStringLiteral("28");
        // rs is a unique_ptr so the recordset can be released before c closes and a new one can be
        // made on the same connection once it reopens.
        rs.reset();
        step = QStringLiteral("29");
        c.close();
        // Read the row back through a fresh connection: what was written must be readable.
        step = QStringLiteral("30");
        c.openFile(file, databasePassword());
        step = QStringLiteral("31");
        rs = std::make_unique<RecordSet>(c, kTable, CursorType::Static, LockType::Optimistic);
        step = QStringLiteral("32");
        rs->moveFirst();
        // The value is fetched and discarded: the read is the check, and a DbError from it is
        // reported as stage 32.
        rs->value(QStringLiteral("dbVersion"));
        step = QStringLiteral("33");
        rs.reset();
        c.close();
        return true;
    } catch (const DbError& e) {
        context.prompter.inform(QStringLiteral("Warning: Some changes to the database may not have been saved.\n") +
                                    step + u':' + QString::number(e.number()) + u'-' + e.description(),
                                QStringLiteral("Database Error"), Icon::Exclamation);
    } catch (const std::exception& e) {
        // Any other exception is reported in the same form with 0 as its number.
        context.prompter.inform(QStringLiteral("Warning: Some changes to the database may not have been saved.\n") +
                                    step + QStringLiteral(":0-") + QString::fromUtf8(e.what()),
                                QStringLiteral("Database Error"), Icon::Exclamation);
    }
    // Reached only through one of the catches.
    return false;
}

// Only the four login fields are copied; the rest of startup() is left as it is.
void SystemSettings::copyCredentialsToStartup() const
{
    StartupValues& s = startup();
    s.userName = userName;
    s.password = password;
    s.dusn = dusn;
    s.dePwd = dePwd;
}

// The copy is a function-local static, built on the first call.
SystemSettings& liveSettings()
{
    static SystemSettings live;
    // The lambda runs once, on that first call, and registers a reset with the current AppContext.
    static const bool registered = [] {
        // The reset assigns a default-constructed copy: empty texts, false flags, zero sizes and
        // colours.
        AppContext::current().registerPart([] { live = SystemSettings{}; });
        return true;
    }();
    // registered exists only to run the registration once.
    Q_UNUSED(registered);
    return live;
}

} // namespace vellora
