#include "hatchway/error_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "hatchway/door.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/fd_io.h"
#include "platform/path_resolver.h"
#include "platform/unique_fd.h"

namespace hatchway {

std::string ErrorDescription(int code) { return std::string(platform::DosErrorDescription(code)); }

std::string PrintForm(long value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

std::string FormatErrorLine(int code, int line, const platform::LocalTime& when) {
  return "Hatchway: ERROR # " + PrintForm(code) + " in Line" + PrintForm(line) + " ON " +
         platform::DateString(when) + " AT " + platform::TimeString(when);
}

std::string FormatPendingErrorLine(int code, int line, const platform::LocalTime& when) {
  return "Hatchway: ERROR # " + PrintForm(code) + " AT LINE " + PrintForm(line) + " ON " +
         platform::DateString(when) + " AT " + platform::TimeString(when);
}

namespace {

StandardErrorUse g_stderr_use = StandardErrorUse::kNone;
std::string g_ident = "klune";
std::vector<std::string> g_stderr_kept;
bool g_syslog_open = false;

void WriteStandardError(const std::string& bytes) { platform::WriteAll(STDERR_FILENO, bytes); }

}  // namespace

void SetStandardErrorUse(StandardErrorUse use, std::string_view ident) {
  g_stderr_use = use;
  if (g_syslog_open) {
    closelog();  // syslog keeps the ident's address: reopened with the new one when needed
    g_syslog_open = false;
  }
  g_ident = std::string(ident);
}

void ReportTextOnStandardError(std::string_view text) {
  switch (g_stderr_use) {
    case StandardErrorUse::kNone:
      return;
    case StandardErrorUse::kNow:
      WriteStandardError(std::string(text));
      return;
    case StandardErrorUse::kAtExit:
      g_stderr_kept.emplace_back(text);
      return;
  }
}

void ReportOnStandardError(std::string_view line) {
  ReportTextOnStandardError(g_ident + ": " + std::string(line) + "\n");
}

void FlushStandardError() {
  for (const std::string& line : g_stderr_kept) WriteStandardError(line);
  g_stderr_kept.clear();
}

bool AppendLogLine(std::string_view path, std::string_view line) {
  const std::string target = platform::ResolvePath(path).string();
  int opened = -1;
  do {
    opened = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (opened < 0 && errno == EINTR);
  int err = opened < 0 ? errno : 0;
  platform::UniqueFd fd(opened);
  std::string bytes(line);
  bytes += "\r\n";
  if (fd.get() >= 0) {
    // One write with O_APPEND: lines from several nodes never interleave.
    const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n != static_cast<ssize_t>(bytes.size())) err = n < 0 ? errno : ENOSPC;
    if (const int closed = fd.Close(); closed != 0 && err == 0) err = closed;
  }
  if (err == 0) return true;
  // The log cannot take it: the line goes where the sysop can still find it.
  const std::string why =
      "cannot write " + std::string(path) + " (" + std::strerror(err) + "): " + std::string(line);
  ReportOnStandardError(why);
  if (!g_syslog_open) {
    openlog(g_ident.c_str(), LOG_PID, LOG_USER);
    g_syslog_open = true;
  }
  syslog(LOG_ERR, "%s", why.c_str());
  return false;
}

bool LogError(int code, int line, std::string_view detail, const platform::LocalTime& when) {
  const std::string entry = FormatErrorLine(code, line, when);
  const bool logged = AppendLogLine(kErrorLogName, entry);
  std::string text = entry + " - " + ErrorDescription(code);
  if (!detail.empty()) text += ": " + std::string(detail);
  ReportOnStandardError(text);
  return logged;
}

void Door::LogPendingError() {
  if (PendingErrorCode != 0) {
    AppendLogLine(kErrorLogName,
                  FormatPendingErrorLine(PendingErrorCode, PendingErrorLine, p_.clock.Now()));
  }
}

void Door::HandleError(int err_code, int err_line, std::string_view detail, std::string_view path) {
  const bool already_ending = exiting_;
  exiting_ = true;
  // The caller is told before anything else, in one line, so that nobody is dropped back to
  // the BBS without a word; the sysop learns the rest from HATCHW.ERR.
  if (!already_ending && !IsLocal()) {
    p_.line.SendString(std::string("\r\n") + std::string(kCallerErrorLine) + "\r\n");
  }
  const std::string description = ErrorDescription(err_code);
  ShowErrorBanner(description, 0x8C);  // the description in blinking bright red
  p_.screen.Write("  Aborting.......\r\n");
  WaitSeconds(2);
  LogError(err_code, err_line, detail, p_.clock.Now());
  if (!path.empty()) {
    // Whose file it is and as whom the door ran: most such failures are a file made by
    // another user (root, trying the door) that the BBS's user cannot write.
    const std::string why = "Hatchway: " + platform::FileAccessReport(std::string(path)) +
                            ". Run klune-sysop check in this folder for the fix.";
    AppendLogLine(kErrorLogName, why);
    ReportOnStandardError(why);
  }
  if (!already_ending && !IsLocal() && write_back_drop_file) {
    // The call ends as any other: the drop file goes back with the minutes used.
    try {
      TimeAccounting();
      write_back_drop_file();
    } catch (const std::exception& e) {
      ReportOnStandardError(std::string("drop file not written back: ") + e.what());
    }
    LogPendingError();
  }
  RefreshLocal();
  throw DoorExit();
}

}  // namespace hatchway
