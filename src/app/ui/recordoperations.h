#pragma once

#include <QObject>

namespace vellora {

class DataControl;
class MainWindow;
class NewCustomerFrame;

// The main window's record commands (new, duplicate, save, delete, reissue): each asks and tells the
// operator through the prompter and calls the register's service; the views follow by the data control.
class RecordOperations final : public QObject {
    Q_OBJECT
public:
    RecordOperations(MainWindow& window, DataControl& data);

    void startNew();
    void createNew();
    void cancelNew();
    void duplicate();
    void save();
    void remove();
    void reissue();

private:
    // Menus and command buttons stay away while the new-customer frame is open.
    void setNewCustomerMode(bool open);
    QString shownCheckId() const;
    // Back to the draft with that CheckID, else to that position (within the selection).
    void returnTo(const QString& checkId, int position);

    MainWindow& m_window;
    DataControl& m_data;
    NewCustomerFrame* m_frame = nullptr;
};

} // namespace vellora
