// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include "records/postgres_watch.h"

namespace records {

void shutSocket(int socket) {
    // libpq hands a SOCKET out as an int.
    const auto handle = static_cast<SOCKET>(socket);
    ::shutdown(handle, SD_BOTH);
    // Unlike on Linux, the shut socket does not wake a select() already waiting on it in
    // another thread, and libpq waits there. Cancelling the socket's pending I/O does: that
    // select() fails (the operation was aborted), libpq's call ends with its error, and the
    // handle stays open until libpq closes it, so no other handle is ever closed in its place.
    ::CancelIoEx(reinterpret_cast<HANDLE>(handle), nullptr);
}

}  // namespace records
