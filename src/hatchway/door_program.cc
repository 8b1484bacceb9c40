// The door as a whole program: the caller's line, the local console or the sysop's console
// socket, the door framework and the game handed in put together for one call, and every
// ending of it turned into exit code 0.
#include "hatchway/door_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dropfiles/drop_file_kind.h"
#include "hatchway/door.h"
#include "hatchway/error_log.h"
#include "hatchway/startup.h"
#include "platform/ansi_screen.h"
#include "platform/caller_line.h"
#include "platform/charset_line.h"
#include "platform/clock.h"
#include "platform/deferred_caller_line.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/local_terminal.h"
#include "platform/random_source.h"
#include "platform/serial_caller_line.h"
#include "platform/signals.h"
#include "platform/socket_line.h"
#include "platform/sysop_console_socket.h"
#include "platform/telnet_line.h"

namespace {

constexpr int kOpenPortLine = 15;       // where a failure to open the serial device is reported
constexpr int kConsoleSocketLine = 16;  // where a console socket that cannot be made is reported
constexpr int kSocketLine = 17;         // where a DOOR32.SYS socket that is not there is reported

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string SysopShell() {
  std::string shell = GetEnv("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

// The sysop's command interpreter, interactive on the local terminal.
void RunShell(platform::LocalTerminal* terminal) {
  if (terminal) terminal->Suspend();
  const std::string shell = SysopShell();
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    execl(shell.c_str(), shell.c_str(), "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (terminal) terminal->Resume();
}

platform::CharsetCallerLine::Mode CharsetMode(hatchway::Charset charset) {
  switch (charset) {
    case hatchway::Charset::kCp437:
      return platform::CharsetCallerLine::Mode::kCp437;
    case hatchway::Charset::kUtf8:
      return platform::CharsetCallerLine::Mode::kUtf8;
    case hatchway::Charset::kAuto:
      break;
  }
  return platform::CharsetCallerLine::Mode::kAuto;
}

// The transport (and, on a socket, the telnet protocol) the session names: standard
// input/output with /FD whatever the drop file says; the socket DOOR32.SYS hands over; else the
// serial port.
std::unique_ptr<platform::CallerLine> OpenTransport(int com_port, bool fossil,
                                                    const dropfiles::SessionInfo& info) {
  if (fossil) return std::make_unique<platform::StdioCallerLine>(STDIN_FILENO, STDOUT_FILENO);
  const bool door32 = info.DropFileKind == dropfiles::kKindDoor32;
  const bool open_socket = door32 && platform::IsOpenSocket(info.CommHandle);
  if (door32 && (info.CommType == 2 || open_socket)) {
    if (!open_socket) {
      throw platform::RuntimeError(platform::DosError::kBadFileNumber, kSocketLine,
                                   "DOOR32.SYS line 2 names no open socket: " + info.ComPortName +
                                       " " + std::to_string(info.CommHandle));
    }
    // A socket no caller can be on (the BBS's listening socket, one never connected) would
    // read as a hang-up at once: refused with its reason instead.
    const std::string reason = platform::SocketNotConnectedReason(info.CommHandle);
    if (!reason.empty()) {
      throw platform::RuntimeError(platform::DosError::kBadFileNumber, kSocketLine,
                                   "DOOR32.SYS line 2 names " + reason + ", not a caller: " +
                                       info.ComPortName + " " + std::to_string(info.CommHandle));
    }
    return std::make_unique<platform::TelnetCallerLine>(platform::OpenSocketLine(info.CommHandle));
  }
  const std::string device =
      platform::SerialDeviceForPort(com_port, GetEnv(platform::SerialDeviceVariable(com_port)));
  return std::make_unique<platform::SerialCallerLine>(device, platform::SerialCallerLine::Options{},
                                                      kOpenPortLine);
}

// Whether standard error may carry the door's messages for the sysop: only at the end when it
// is the terminal the local console draws on, never when it may be the caller's line.
hatchway::StandardErrorUse StandardErrorUseFor(bool local_console) {
  if (!hatchway::StandardErrorMayBeStdio()) return hatchway::StandardErrorUse::kNow;
  return local_console ? hatchway::StandardErrorUse::kAtExit : hatchway::StandardErrorUse::kNone;
}

}  // namespace

namespace hatchway {

bool StandardErrorMayBeStdio() {
  struct stat err {};
  if (fstat(STDERR_FILENO, &err) != 0) return true;
  auto same_as_stderr = [&err](int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == err.st_dev && st.st_ino == err.st_ino;
  };
  return same_as_stderr(STDIN_FILENO) || same_as_stderr(STDOUT_FILENO);
}

int RunDoorProgram(const DoorGame& game, const CommandLine& command_line) {
  platform::InstallHangupSignals();

  platform::RealClock clock;
  platform::AnsiScreen screen;
  platform::DeferredCallerLine line;
  platform::MersenneRandom random;

  // The local console is the terminal the door runs on, unless the BBS handed the caller over
  // on standard input/output: then the door has no console of its own, and a sysop attaches
  // to it through the socket named by KLUNE_SYSOP_SOCKET (with klune-console). The same holds
  // for a door without a terminal whose caller is on a DOOR32.SYS socket or a serial line.
  std::unique_ptr<platform::LocalTerminal> terminal;
  std::unique_ptr<platform::SysopConsoleSocket> console;
  std::unique_ptr<platform::Keyboard> no_keyboard;
  if (!command_line.fossil && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    terminal = std::make_unique<platform::LocalTerminal>(STDIN_FILENO, STDOUT_FILENO, screen);
  } else if (!GetEnv("KLUNE_SYSOP_SOCKET").empty()) {
    console = std::make_unique<platform::SysopConsoleSocket>(GetEnv("KLUNE_SYSOP_SOCKET"), screen);
  }
  hatchway::SetStandardErrorUse(StandardErrorUseFor(terminal != nullptr), game.program_name);
  if (console && !console->ok()) {
    hatchway::LogError(
        platform::ErrorNumberFromErrno(console->error()), kConsoleSocketLine,
        "console socket " + GetEnv("KLUNE_SYSOP_SOCKET") + ": " + std::strerror(console->error()),
        clock.Now());
  }
  if (!terminal && !console) no_keyboard = std::make_unique<platform::NoKeyboard>();
  platform::Keyboard& keyboard = terminal  ? static_cast<platform::Keyboard&>(*terminal)
                                 : console ? static_cast<platform::Keyboard&>(*console)
                                           : *no_keyboard;
  platform::LocalTerminal* term = terminal.get();
  platform::SysopConsoleSocket* con = console.get();
  hatchway::DoorPlatform door_platform{clock,
                                       line,
                                       keyboard,
                                       screen,
                                       [term, con] {
                                         if (term) term->Refresh();
                                         if (con) con->Refresh();
                                       },
                                       [term, con] {
                                         if (con) {
                                           con->RunShell(SysopShell());
                                         } else {
                                           RunShell(term);
                                         }
                                       }};
  hatchway::Door door(door_platform);
  game.set_identity(door);

  hatchway::StartOptions options;
  options.command_line = command_line;
  options.get_env = GetEnv;
  const auto charset = CharsetMode(command_line.charset);
  options.open_port =
      [charset, &clock](
          int com_port, bool fossil,
          const dropfiles::SessionInfo& info) -> std::unique_ptr<platform::CallerLine> {
    return std::make_unique<platform::CharsetCallerLine>(
        OpenTransport(com_port, fossil, info), charset,
        [&clock] { return clock.MonotonicMillis(); });
  };
  options.attach_line = [&line](std::unique_ptr<platform::CallerLine> opened) {
    line.Open(std::move(opened));
  };

  try {
    try {
      hatchway::StartDoor(door, options);
      game.run(door, random);
    } catch (const platform::RuntimeError& e) {
      door.HandleError(e.code(), e.line(), e.what(), e.path());
    } catch (const std::bad_alloc&) {
      door.HandleError(platform::DosError::kOutOfMemory, 0, "out of memory");
    } catch (const hatchway::DoorExit&) {
      throw;
    } catch (const std::exception& e) {
      door.HandleError(platform::DosError::kIllegalFunctionCall, 0, e.what());
    }
  } catch (const hatchway::DoorExit&) {
  }
  door.RefreshLocal();
  line.ClosePort();
  console.reset();
  terminal.reset();  // the console terminal is given back before the sysop's lines are shown
  hatchway::FlushStandardError();
  return 0;
}

}  // namespace hatchway
