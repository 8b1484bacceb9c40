#ifndef PLATFORM_CONSOLE_CLIENT_H_
#define PLATFORM_CONSOLE_CLIENT_H_

#include <string>

namespace platform {

// Attaches this terminal to a running door's console socket (the KLUNE_SYSOP_SOCKET of that
// node): keys typed here go to the door, the door's local screen comes back. Only a door of
// this same Unix user is trusted. Returns when the door ends or the sysop detaches with
// Ctrl-] (the door goes on): 0, or 1 when the socket cannot be attached or is another user's,
// 2 when the path is too long for a socket, each with a line on standard error.
int AttachConsole(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_CONSOLE_CLIENT_H_
