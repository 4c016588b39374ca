#pragma once

#include <QString>

namespace vellora {

// An error that carries a number the program shows and reacts to (the engine's errors do).
class NumberedError {
public:
    virtual ~NumberedError() = default;
    virtual int errorNumber() const = 0;
    virtual QString errorDescription() const = 0;
};

} // namespace vellora
