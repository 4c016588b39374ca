#pragma once

#include <QString>

namespace vellora {

// Where a database lives: a file path, or the address of a PostgreSQL server's database, given as a URL
// ("postgresql://host[:port]/dbname?sslmode=require") or as a libpq keyword string ("host=h dbname=d").
namespace address {

bool isServer(const QString& location);
// The location as it may be shown or logged: a server address loses any password it carries, in the
// URL's user part, in its query (a percent-encoded key too) or as a keyword (password, sslpassword).
QString shown(const QString& location);
// Whether a server address carries a password in any of those places.
bool carriesPassword(const QString& location);
// The address with every password it carries taken out (the setting itself, not only its value), for
// keeping it where others may read it; the password then comes from libpq's places or the prompt.
QString withoutPassword(const QString& location);

} // namespace address

} // namespace vellora
