#include "app/ui/recordcounter.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "register/datacontrol.h"
#include "register/ui/recordeditor.h"

namespace vellora {

void RecordCounter::show()
{
    if (!m_editor.formReady() || m_editor.busy())
        return;
    m_editor.setBusy(true);
    try {
        RecordSet* rs = m_data.recordset();
        if (rs == nullptr || rs->isEmpty()) {
            m_data.setCaption(DataControl::counterCaption(0, 0));
        } else {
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
        }
    } catch (const std::exception& e) {
        prompter().message(QString::number(errorNumber(e)) + QStringLiteral(":  ") + errorDescription(e),
                           QStringLiteral("Update Error"), Icon::Critical);
    }
    m_editor.setBusy(false);
}

} // namespace vellora
