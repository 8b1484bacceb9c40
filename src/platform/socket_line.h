#ifndef PLATFORM_SOCKET_LINE_H_
#define PLATFORM_SOCKET_LINE_H_

#include <memory>
#include <string>

#include "platform/caller_line.h"

namespace platform {

// True when `fd` is an open descriptor of a stream socket (the caller's connection a BBS
// leaves open in the door's process). False for -1, closed descriptors, files, pipes and
// terminals.
bool IsOpenSocket(int fd);

// Why an open stream socket cannot be a caller's connection: "a listening socket", or "a
// socket with no peer connected"; "" when a peer is connected (a hang-up since then is
// noticed by the line as usual).
std::string SocketNotConnectedReason(int fd);

// The caller on an inherited socket: read and written like standard input/output, a hang-up
// is the socket closing. The descriptor is kept from programs the door starts (the sysop's
// shell). The caller must have checked IsOpenSocket.
std::unique_ptr<CallerLine> OpenSocketLine(int fd);

}  // namespace platform

#endif  // PLATFORM_SOCKET_LINE_H_
