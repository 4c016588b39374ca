#pragma once

#include <QString>

namespace vellora {

// Salted slow hashes (Argon2id) for every secret the program keeps: user passwords, the settings'
// logins and the database password. A stored hash is never shown.
class PasswordHash {
public:
    // Standard is the cost every hash the program keeps is made at. Minimal is for throw-away databases
    // that are made again and again (the tests' master copy); its hashes verify like any other.
    enum class Cost { Standard, Minimal };

    static QString hash(const QString& password, Cost cost = Cost::Standard);
    static bool verify(const QString& storedHash, const QString& password);
    // Whether the text looks like a hash this class made (and not, say, a password kept in clear).
    static bool isHash(const QString& text);
};

} // namespace vellora
