#pragma once

#include <gtest/gtest.h>
#include <QLatin1String>
#include <QWidget>

namespace vellora::test {

// A window's child widget by object name; a missing one fails the test where it is asked for.
template <class W> W* child(QWidget& parent, const char* name)
{
    W* w = parent.findChild<W*>(QLatin1String(name));
    if (w == nullptr)
        ADD_FAILURE() << "no " << name;
    return w;
}

} // namespace vellora::test
