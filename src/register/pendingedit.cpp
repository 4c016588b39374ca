#include "register/pendingedit.h"

#include "common/errortext.h"
#include "common/prompter.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "security/commandrights.h"

namespace vellora {

bool writePendingEdit(RecordSet* drafts, Prompter& prompter)
{
    if (drafts == nullptr || drafts->editMode() == RecordSet::EditMode::None)
        return true;
    try {
        drafts->update();
        return true;
    } catch (const RightRefused& e) {
        // An edit the account may not save is not stored; the view goes on without it.
        drafts->cancelUpdate();
        prompter.inform(QString::fromLocal8Bit(e.what()), programTitle(), Icon::Exclamation);
        return true;
    } catch (const DbError& e) {
        // What was typed is not dropped without the operator's word.
        const QString question = QStringLiteral("The changes to this draft cannot be saved:\r\n") + errorText(e) +
                                 QStringLiteral("\r\n\r\nLeave without them?");
        if (!prompter.askRisky(question, QStringLiteral("Unsaved Draft"), Icon::Exclamation))
            return false;
        drafts->cancelUpdate();
        return true;
    }
}

} // namespace vellora
