// The sockets of the tests' fake servers and relays: POSIX, or Winsock in a Windows build.
#pragma once

#ifdef _WIN32
#include "test_sockets_win.h"
#else
#include "test_sockets_posix.h"
#endif
