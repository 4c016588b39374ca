#include "app/ui/recordcounter.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "register/datacontrol.h"
#include "register/ui/recordeditor.h"

namespace vellora {

void RecordCounter::show()
{
    // A counter that needs no move is set even while a job holds the form: a print job empties or shrinks
    // the unprinted view before it lets the form go.
    RecordSet* rs = m_data.recordset();
    if (rs == nullptr || rs->isEmpty()) {
        m_data.setCaption(DataControl::counterCaption(0, 0));
        return;
    }
    if (!m_editor.formReady() || m_editor.busy()) {
        if (const int p = rs->absolutePosition(); p >= 1 && p <= rs->recordCount())
            m_data.setCaption(DataControl::counterCaption(p, rs->recordCount()));
        return;
    }
    m_editor.setBusy(true);
    try {
        const int count = rs->recordCount();
        int p = rs->absolutePosition();
        if (p == RecordSet::PosEOF) {
            m_data.moveLast();
            p = count;
        } else if (p <= 0) {
            m_data.moveFirst();
            p = 1;
        }
        m_data.setCaption(DataControl::counterCaption(p, count));
        m_editor.selectFormat(rs->value(QStringLiteral("Format")));
        m_editor.setDraftFormat();
    } catch (const std::exception& e) {
        prompter().message(QString::number(errorNumber(e)) + QStringLiteral(":  ") + errorDescription(e),
                           QStringLiteral("Update Error"), Icon::Critical);
    }
    m_editor.setBusy(false);
}

} // namespace vellora
