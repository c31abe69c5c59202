#include <sys/socket.h>

#include "records/postgres_watch.h"

namespace records {

void shutSocket(int socket) {
    ::shutdown(socket, SHUT_RDWR);
}

}  // namespace records
