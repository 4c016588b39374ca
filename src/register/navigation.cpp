#include "register/navigation.h"

#include "data/recordset.h"

namespace vellora {

bool canMove(const RecordSet* drafts, Move move)
{
    if (drafts == nullptr || drafts->isEmpty())
        return false;
    const int count = drafts->recordCount();
    const int position = drafts->absolutePosition();
    switch (move) {
    case Move::First:
    case Move::Last:
        return true;
    case Move::Next:
        return count >= 2 && position > 0 && position < count;
    case Move::Previous:
        return count >= 2 && position >= 2;
    }
    return false;
}

} // namespace vellora
