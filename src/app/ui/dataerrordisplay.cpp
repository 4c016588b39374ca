#include "app/ui/dataerrordisplay.h"

#include "common/prompter.h"
#include "common/startupvalues.h"
#include "register/datacontrol.h"

namespace vellora {

DataErrorDisplay::DataErrorDisplay(DataControl& data, QObject* parent) : QObject(parent), m_data(data)
{
    connect(&m_data, &DataControl::dataError, this, &DataErrorDisplay::show);
}

void DataErrorDisplay::show(int number, const QString& description)
{
    if (m_handling)
        return;
    m_handling = true;
    m_data.refresh();
    constexpr int kIgnored = 3662;
    constexpr int kConnectionLost = 16389;
    if (number == kConnectionLost) {
        m_data.setConnectionString(startup().connectionString);
    } else if (number != kIgnored) {
        prompter().message(QString::number(number) + QStringLiteral(": ") + description,
                           QStringLiteral("DataSourceError"), Icon::Critical);
    }
    m_handling = false;
}

} // namespace vellora
