#include "hatchway/startup.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_ui.h"
#include "dropfiles/session_setup.h"
#include "hatchway/attributes.h"
#include "hatchway/error_log.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"

namespace hatchway {

namespace {

constexpr int kConfigLine = 10;  // where a failure to read the configuration file is reported
constexpr int kErrNoConfigName = 64;  // "Bad file name": the command line names no configuration
constexpr size_t kMaxConfigBytes = 1 << 20;

// What the drop-file code shows on the sysop's screen, drawn by this door.
class FrameworkDropFileUi : public dropfiles::DropFileUi {
 public:
  explicit FrameworkDropFileUi(Door& door) : door_(door) {}

  void ShowMissingDropFile() override {
    platform::AnsiScreen& s = door_.screen();
    s.Clear(0x07);
    s.SetCursor(19, 20);
    s.SetAttribute(PackAttribute(12, 0));
    s.Write(dropfiles::kErrorReadingSystemFile);
    door_.WaitSecondsOrLocalKey(3);
  }
  void ShowConfigurationError() override {
    platform::AnsiScreen& s = door_.screen();
    s.Write("\r\n");
    for (const char* line : dropfiles::kConfigurationErrorLines) {
      s.Write(line);
      s.Write("\r\n");
    }
    door_.WaitSeconds(3);
  }
  void ShowPcboardSysError() override {
    platform::AnsiScreen& s = door_.screen();
    s.Write(dropfiles::kErrorReadingPcboardSys);
    s.Write("\r\n");
    door_.WaitSecondsOrLocalKey(4);
  }
  void ShowWriteError() override {
    door_.ShowErrorBanner(dropfiles::kErrorWritingSystemFile, 0x0F);
    door_.WaitSeconds(4);
  }

 private:
  Door& door_;
};


std::vector<std::string> ReadConfigFile(const std::string& name) {
  const std::string path = platform::ResolvePath(name).string();
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    errno = ENOENT;
    platform::ThrowErrno(kConfigLine, "configuration file " + name);
  }
  std::string bytes;
  bytes.resize(kMaxConfigBytes);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return dropfiles::SplitLinesUnpadded(bytes, 10000, false);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const EnvLookup& get_env) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  CommandLine cl;
  cl.text = dropfiles::UpperCase(dropfiles::TrimLeft(text));
  const std::string& t = cl.text;
  if (t.find('/') != std::string::npos || t.find('*') != std::string::npos) {
    if (t.find("%IRQ%") != std::string::npos) {
      cl.port_irq = static_cast<int>(dropfiles::ValueOf(get_env("IRQ")));
    } else {
      size_t slash = t.find('/');
      cl.port_irq = static_cast<int>(
          dropfiles::ValueOf(slash == std::string::npos ? t.substr(0, 2) : t.substr(slash + 1, 2)));
    }
  }
  cl.fossil = t.find("/FD") != std::string::npos;
  cl.config_name = dropfiles::Trim(t.substr(0, t.find(' ')));
  cl.local = t.find("LOCAL") != std::string::npos;
  // "klune LOCAL" names no configuration file: its first word is the switch itself.
  if (cl.local && cl.config_name == "LOCAL") cl.config_name.clear();
  return cl;
}

std::string ExpandDropFilePath(const std::string& line, const EnvLookup& get_env) {
  std::string path = dropfiles::UpperCase(dropfiles::Trim(line));
  for (const char* name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    const std::string macro = std::string("%") + name + "%";
    size_t at = path.find(macro);
    if (at != std::string::npos) path.replace(at, macro.size(), get_env(name));
  }
  return path;
}

void StartDoor(Door& door, const StartOptions& options) {
  dropfiles::SessionInfo& info = door.info();
  const platform::LocalTime now = door.clock().Now();
  door.SysopTimeAdjust = 0;
  info.DoorStartMinute = now.hour * 60 + now.minute;
  door.LastActivity = now.SecondsSinceMidnight();
  door.CurRow = 1;
  door.CurCol = 1;

  const CommandLine cl = ParseCommandLine(options.args, options.get_env);
  door.CommandLine = cl.text;
  door.PortIrq = cl.port_irq;
  door.UseFossil = cl.fossil ? 1 : 0;

  auto ui = std::make_shared<FrameworkDropFileUi>(door);
  if (cl.local) {
    dropfiles::SetLocalSession(info, now);
    if (!cl.config_name.empty()) {
      // A local test with a configuration file: the game's lines follow the framework's four
      // (six when line 1 names GTUSER.BBS).
      std::vector<std::string> lines = ReadConfigFile(cl.config_name);
      size_t skip = 4;
      if (!lines.empty() && ExpandDropFilePath(lines[0], options.get_env).ends_with("GTUSER.BBS"))
        skip = 6;
      door.SetConfigLines(std::move(lines), skip);
    }
  } else {
    if (cl.config_name.empty()) {
      door.ShowErrorBanner("No Configuration file has been specified!", 0x0F);
      LogError(kErrNoConfigName, kConfigLine, "no configuration file named on the command line",
               now);
      door.WaitSeconds(3);
      door.RefreshLocal();
      throw DoorExit();
    }
    std::vector<std::string> lines = ReadConfigFile(cl.config_name);
    if (lines.size() < 4) {
      throw platform::RuntimeError(62, kConfigLine, "configuration file has fewer than 4 lines");
    }
    info.DropFilePath = ExpandDropFilePath(lines[0], options.get_env);
    info.BbsName = dropfiles::Trim(lines[1]);
    info.SysopFirstName = dropfiles::Trim(lines[2]);
    info.SysopLastName = dropfiles::Trim(lines[3]);
    info.SysopName = info.SysopFirstName + " " + info.SysopLastName;
    door.SetConfigLines(std::move(lines), 4);

    dropfiles::DropFileContext context{*ui, now, options.get_env("PCBDAT"),
                                       [&door] { return door.ReadConfigLine(); }};
    try {
      dropfiles::ReadDropFile(info, context);
    } catch (const dropfiles::EndProgram& end) {
      LogError(end.code(), end.line(), end.what(), door.clock().Now());
      door.RefreshLocal();
      throw DoorExit();
    }
    door.write_back_drop_file = [&door, ui] {
      dropfiles::WriteBackContext back{*ui, door.clock().Now(), door.SysopTimeAdjust};
      dropfiles::WriteBackDropFile(door.info(), back);
    };
  }

  dropfiles::FinishSessionInfo(info);
  door.ShowStatusLines();
  door.CurRow = door.screen().Row() > 23 ? 23 : door.screen().Row();
  door.CurCol = door.screen().Col();
  if (door.IsLocal()) return;
  if (options.open_port && options.attach_line) {
    options.attach_line(options.open_port(info.ComPort, door.UseFossil == 1));
  }
}

}  // namespace hatchway
