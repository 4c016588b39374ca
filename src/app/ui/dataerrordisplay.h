#pragma once

#include <QObject>

namespace vellora {

class DataControl;

// Shows the data control's errors ("DataSourceError") after refreshing it, once per error: a refresh
// that fails the same way is not reported again. A lost connection reconnects silently.
class DataErrorDisplay final : public QObject {
    Q_OBJECT
public:
    explicit DataErrorDisplay(DataControl& data, QObject* parent = nullptr);

private:
    void show(int number, const QString& description);

    DataControl& m_data;
    bool m_handling = false;
};

} // namespace vellora
