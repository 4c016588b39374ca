#pragma once

#include "help/helpguide.h"

#include <QTextBrowser>

namespace vellora {

// The page area of the help browser: a text browser that also answers the guide's search address and
// shows a short page of its own for a page that is not there.
class HelpView final : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpView(QWidget* parent = nullptr);

    void setGuide(const HelpGuide& guide) { m_guide = guide; }
    const HelpGuide& guide() const { return m_guide; }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    HelpGuide m_guide;
};

} // namespace vellora
