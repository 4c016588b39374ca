#pragma once

#include <QString>

namespace vellora {

// Where a database lives: a file path, or the address of a PostgreSQL server's database, given as a URL
// ("postgresql://host[:port]/dbname?sslmode=require") or as a libpq keyword string ("host=h dbname=d").
namespace address {

bool isServer(const QString& location);
// The location as it may be shown or logged: a server address loses any password it carries.
QString shown(const QString& location);

} // namespace address

} // namespace vellora
