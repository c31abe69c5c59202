#include <winsock2.h>

#include "records/postgres_watch.h"

namespace records {

void shutSocket(int socket) {
    // libpq hands a SOCKET out as an int.
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

}  // namespace records
