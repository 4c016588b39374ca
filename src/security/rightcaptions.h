#pragma once

#include "security/usersession.h"

#include <QString>
#include <span>

namespace vellora {

// How the users dialog shows one right: the group it sits in and its check box caption. The rows are in
// the column order of Users, so a group's rights are consecutive.
struct RightCaption {
    Permission right;
    const char* group;
    const char* caption;
};

std::span<const RightCaption> rightCaptions();
// The check box that edits a right: "chk" and the column name.
QString rightCheckBoxName(Permission right);

} // namespace vellora
