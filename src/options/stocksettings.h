#pragma once

#include <QList>
#include <QString>

namespace vellora {

// The check stock this machine prints on. It is kept in the machine store beside the database path,
// not in the System row: each workstation has its own printer and the stock loaded in it, just as the
// margins that line a printer up with its stock are kept per machine in vl.ini.
struct StockSettings {
    // Where the checks sit on the page: "" as the template puts them, "top", "middle", "bottom", "three".
    QString layout;
    // Drafts carry the External Processing Code 6 of a remotely created draft in MICR position 44.
    bool externalProcessingCode = false;

    bool operator==(const StockSettings&) const = default;

    static StockSettings load();
    void save() const;

    // The layouts the options offer, each with its caption, in the order shown.
    struct Choice {
        QString name;
        QString caption;
    };
    static QList<Choice> layoutChoices();
};

} // namespace vellora
