#include "hatchway/startup.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_ui.h"
#include "dropfiles/session_setup.h"
#include "hatchway/attributes.h"
#include "hatchway/error_log.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "platform/socket_line.h"

namespace hatchway {

namespace {

constexpr int kConfigLine = 10;  // where a failure to read the configuration file is reported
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

// The game's shared files (the player file, the jackpot, the boards, the error log) lie beside
// its configuration: a door started with the configuration named in another folder (as WWIV
// starts a chain, with the full path and no change of folder) works in that folder, never in
// whatever folder the BBS happens to stand in. Returns the folder the door was started in.
std::filesystem::path EnterConfigurationFolder(const std::string& config_name) {
  std::error_code ec;
  const std::filesystem::path started_in = std::filesystem::current_path(ec);
  const std::filesystem::path folder = platform::ResolvePath(config_name).parent_path();
  if (folder.empty() || ::chdir(folder.c_str()) == 0) return started_in;
  platform::ThrowErrno(kConfigLine, "configuration folder " + folder.string());
}

// A relative name the BBS gives (the drop file, PCBDAT) counts from the folder the door was
// started in when it names a file there; otherwise from the configuration's folder, where the
// door now stands, as it always has.
std::string FromStartFolder(const std::string& name, const std::filesystem::path& started_in) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || started_in.empty()) return name;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec || std::filesystem::equivalent(here, started_in, ec)) return name;
  std::string from_start = started_in.string() + "/" + name;
  if (!std::filesystem::exists(platform::ResolvePath(from_start), ec)) return name;
  return from_start;
}

}  // namespace

std::vector<std::string> ReadConfigFile(const std::string& name) {
  const std::string path = platform::ResolvePath(name).string();
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    // The cause as the open gave it (a file the door may not read is no missing file).
    if (path.empty() || errno == 0) errno = ENOENT;
    const int err = errno;
    throw platform::RuntimeError(platform::ErrorNumberFromErrno(err), kConfigLine,
                                 "configuration file " + name + ": " + std::strerror(err),
                                 path.empty() ? name : path, err);
  }
  std::string bytes;
  bytes.resize(kMaxConfigBytes);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return dropfiles::SplitLinesUnpadded(bytes, 10000, false);
}

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool IsIrqWord(const std::string& w) {
  return w.size() >= 2 && w.size() <= 3 && w[0] == '/' &&
         std::isdigit(static_cast<unsigned char>(w[1])) &&
         (w.size() == 2 || std::isdigit(static_cast<unsigned char>(w[2])));
}

constexpr std::string_view kDropFileSwitch = "--DROPFILE";
constexpr std::string_view kDropFileEquals = "--DROPFILE=";

std::optional<Charset> CharsetNamed(const std::string& upper) {
  if (upper == "UTF8" || upper == "UTF-8") return Charset::kUtf8;
  if (upper == "CP437") return Charset::kCp437;
  if (upper == "AUTO") return Charset::kAuto;
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const EnvLookup& get_env) {
  CommandLine cl;
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  cl.text = dropfiles::UpperCase(dropfiles::TrimLeft(text));

  std::optional<Charset> forced;
  bool irq_from_env = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The drop file's path is taken whole from its argument: it may hold blanks. The
    // switch itself, like every other, is matched in any case.
    const std::string upper_arg = dropfiles::UpperCase(arg);
    if (upper_arg.starts_with(kDropFileEquals)) {
      cl.drop_file = arg.substr(kDropFileEquals.size());
      if (cl.drop_file->empty()) cl.refused.push_back(arg + " (no path after it)");
      continue;
    }
    if (upper_arg == kDropFileSwitch) {
      if (i + 1 < args.size()) {
        cl.drop_file = args[++i];
      } else {
        cl.refused.push_back(arg + " (no path after it)");
      }
      continue;
    }
    for (const std::string& word : Words(arg)) {
      const std::string w = dropfiles::UpperCase(word);
      if (w == "LOCAL") {
        cl.local = true;
      } else if (w == "/FD") {
        cl.fossil = true;
      } else if (w == "%IRQ%") {
        irq_from_env = true;
      } else if (IsIrqWord(w)) {
        cl.port_irq = static_cast<int>(dropfiles::ValueOf(w.substr(1)));
      } else if (w == "--HELP") {
        cl.help = true;
      } else if (w == "--VERSION") {
        cl.version = true;
      } else if (w == "--UTF8") {
        forced = Charset::kUtf8;
      } else if (w == "--CP437") {
        forced = Charset::kCp437;
      } else if (w.starts_with("--")) {
        // A mistyped switch must not leave the door to guess (a drop-file switch the door
        // did not see would start the caller of another node).
        cl.refused.push_back(word);
      } else if (cl.config_name.empty()) {
        cl.config_name = w;
      }
    }
  }
  if (irq_from_env) cl.port_irq = static_cast<int>(dropfiles::ValueOf(get_env("IRQ")));
  if (forced) {
    cl.charset = *forced;
  } else if (std::optional<Charset> env =
                 CharsetNamed(dropfiles::UpperCase(dropfiles::Trim(get_env("KLUNE_CHARSET"))))) {
    cl.charset = *env;
  }
  return cl;
}

std::string ExpandDropFilePath(const std::string& line, const EnvLookup& get_env) {
  std::string path = dropfiles::UpperCase(dropfiles::Trim(line));
  for (const char* name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    const std::string macro = std::string("%") + name + "%";
    const std::string value = get_env(name);
    // Left to right, past each value put in, so a value holding the macro cannot loop.
    for (size_t at = path.find(macro); at != std::string::npos;
         at = path.find(macro, at + value.size())) {
      path.replace(at, macro.size(), value);
    }
  }
  return path;
}

std::string UsageText(std::string_view program) {
  const std::string p(program);
  std::string usage;
  usage += "Usage: " + p + " CONFIG [/FD] [/n] [%IRQ%] [--dropfile=PATH] [--utf8|--cp437]\n";
  usage += "       " + p + " [CONFIG] LOCAL\n";
  usage += "       " + p + " --help | --version\n";
  usage +=
      "\n"
      "  CONFIG            the door's configuration file (line 1 names the drop file)\n"
      "  /FD               the caller is on standard input/output (pty, pipe or socket)\n"
      "  /n, %IRQ%         interrupt line of the serial port (n, or the IRQ variable)\n"
      "  LOCAL             a sysop's test at the console: no BBS, no drop file\n"
      "  --dropfile=PATH   the drop file, instead of configuration line 1\n"
      "  --utf8, --cp437   the caller's character set (default: ask the terminal);\n"
      "                    KLUNE_CHARSET=utf8|cp437|auto does the same\n"
      "Switches count only as words of their own, in any case; a word starting with --\n"
      "that is none of these stops the door before it reads any file.\n";
  return usage;
}

void StartDoor(Door& door, const StartOptions& options) {
  dropfiles::SessionInfo& info = door.info();
  const platform::LocalTime now = door.clock().Now();
  door.SysopTimeAdjust = 0;
  info.DoorStartMinute = door.DoorMinute();
  door.LastActivity = door.DoorSeconds();
  door.CurRow = 1;
  door.CurCol = 1;

  const CommandLine& cl = options.command_line;
  door.CommandLine = cl.text;
  door.PortIrq = cl.port_irq;
  door.UseFossil = cl.fossil ? 1 : 0;
  door.LocalTest = cl.local;

  auto ui = std::make_shared<FrameworkDropFileUi>(door);
  if (cl.local) {
    dropfiles::SetLocalSession(info, now);
    if (!cl.config_name.empty()) {
      // A local test with a configuration file: the game's lines follow the framework's four
      // (six when line 1 names GTUSER.BBS).
      std::vector<std::string> lines = ReadConfigFile(cl.config_name);
      EnterConfigurationFolder(cl.config_name);
      size_t skip = 4;
      if (!lines.empty() && ExpandDropFilePath(lines[0], options.get_env).ends_with("GTUSER.BBS"))
        skip = 6;
      door.SetConfigLines(std::move(lines), skip);
    }
  } else {
    std::vector<std::string> lines = ReadConfigFile(cl.config_name);
    const std::filesystem::path started_in = EnterConfigurationFolder(cl.config_name);
    if (lines.size() < 4) {
      throw platform::RuntimeError(platform::DosError::kInputPastEnd, kConfigLine,
                                   "configuration file has fewer than 4 lines");
    }
    info.DropFilePath = FromStartFolder(
        ExpandDropFilePath(cl.drop_file ? *cl.drop_file : lines[0], options.get_env), started_in);
    info.BbsName = dropfiles::Trim(lines[1]);
    info.SysopFirstName = dropfiles::Trim(lines[2]);
    info.SysopLastName = dropfiles::Trim(lines[3]);
    info.SysopName = info.SysopFirstName + " " + info.SysopLastName;
    door.SetConfigLines(std::move(lines), 4);

    dropfiles::DropFileContext context{*ui, now,
                                       FromStartFolder(options.get_env("PCBDAT"), started_in),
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
      // A failure that did not stop the write-back (the users file gone) is logged as the
      // door ends.
      if (std::optional<platform::RuntimeError> error =
              dropfiles::WriteBackDropFile(door.info(), back)) {
        door.PendingErrorCode = error->code();
        door.PendingErrorLine = error->line();
      }
    };
  }

  dropfiles::FinishSessionInfo(info);
  // A drop file that says "local" (COM0, comm type 0) while the BBS handed the caller over on
  // a line of its own: the caller is there, so the door serves that line. The drop file's time
  // stays as it is, and so do the bytes written back; only a local call's sysop rights go.
  if (!cl.local && info.LocalMode == 1 && (cl.fossil || platform::IsOpenSocket(info.CommHandle))) {
    dropfiles::TakeCallerOnALine(info);
  }
  door.ShowStatusLines();
  door.CurRow = door.screen().Row() > 23 ? 23 : door.screen().Row();
  door.CurCol = door.screen().Col();
  if (door.IsLocal()) return;
  if (options.open_port && options.attach_line) {
    options.attach_line(options.open_port(info.ComPort, door.UseFossil == 1, info));
  }
}

}  // namespace hatchway
