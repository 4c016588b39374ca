#include "data/engine.h"

#include "data/databaseaddress.h"
#include "data/pgengine.h"
#include "data/sqliteengine.h"

namespace vellora {

std::unique_ptr<Engine> Engine::open(const QString& path, OpenMode mode)
{
    if (address::isServer(path))
        return PgEngine::connect(path, mode);
    return SqliteEngine::open(path, mode);
}

} // namespace vellora
