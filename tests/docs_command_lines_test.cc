// Every command line the manual shows (README.md, docs/*.md, the manual pages' sources, the
// league's sample options and systemd unit) is one the programs accept: the door's, SCORLINK's
// and scorlink-nightly's own command-line parsers read it as the text around it says, and
// klune-console and klune-sysop get the arguments they take. The door, which is in
// /usr/games where root's PATH does not look, is always named by its path.
//
// A command line is a line of a code block (lines ending in "\" joined with the next), or an
// inline code span, whose command (after any "cd DIR &&", "VAR=value" words and a path) is one
// of the programs. Values may be placeholders such as <node> or a BBS's substitution (%f,
// {dropFilePath}). In a manual page a command stands in a literal block (```), never in a
// paragraph the formatter fills and breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "hatchway/startup.h"
#include "klune/sysop_tool.h"
#include "nightly/nightly_options.h"
#include "nightly/packet_names.h"
#include "scorlink/command_line.h"

namespace {

struct Shown {
  std::string file;
  int line;
  std::vector<std::string> words;  // the program's name, then its arguments
  std::string path;                // the program's word as written ("klune", "/usr/games/klune")
};

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const std::set<std::string>& Programs() {
  static const std::set<std::string> names = {"klune", "scorlink", "klune-console", "klune-sysop",
                                              "scorlink-nightly"};
  return names;
}

// The command lines of one shell line: split at && ; | and ( ), comments dropped.
void CollectFromShellLine(const std::string& file, int line_no, std::string text,
                          std::vector<Shown>& out) {
  size_t hash = text.find(" #");
  if (hash != std::string::npos) text.resize(hash);
  if (!text.empty() && text[0] == '#') return;
  // A command handed to another shell in quotes (su -c '...', sh -c '...') is a line of its own.
  static const std::regex quoted(R"(-c '([^']*)')");
  std::smatch inner;
  while (std::regex_search(text, inner, quoted)) {
    const std::string line = inner[1];
    text = inner.prefix().str() + inner.suffix().str();
    CollectFromShellLine(file, line_no, line, out);
  }
  std::regex splitter(R"(&&|\|\||;|\||\(|\))");
  for (std::sregex_token_iterator it(text.begin(), text.end(), splitter, -1), end; it != end;
       ++it) {
    std::vector<std::string> words;
    // Redirections (>/dev/null, 2>&1, < file) belong to the shell, not to the program.
    std::vector<std::string> all = Words(*it);
    for (size_t w = 0; w < all.size(); ++w) {
      static const std::regex redirect(R"([0-9]?>.*|<|<[^>]*|[0-9]*<&[0-9-]+)");
      if (std::regex_match(all[w], redirect)) {
        if (all[w] == ">" || all[w] == "<" || all[w] == "2>") ++w;
        continue;
      }
      words.push_back(all[w]);
    }
    size_t i = 0;
    while (i < words.size() &&
           (std::regex_match(words[i], std::regex(R"([A-Za-z_][A-Za-z0-9_]*=.*)")) ||
            words[i] == "exec" || words[i] == "$" || words[i] == "do" || words[i] == "then" ||
            words[i] == "else")) {
      ++i;
    }
    if (i >= words.size()) continue;
    std::string program = std::filesystem::path(words[i]).filename().string();
    if (!Programs().count(program)) continue;
    // A bare name in a sentence ("klune" alone in backquotes) is no command line.
    std::vector<std::string> command(words.begin() + static_cast<long>(i), words.end());
    // A synopsis ("klune CONFIG [/FD] [--utf8 | --cp437]") shows a form, not a line to run.
    if (std::any_of(command.begin(), command.end(),
                    [](const std::string& w) { return w.starts_with("["); })) {
      continue;
    }
    const std::string as_written = command[0];
    command[0] = program;
    out.push_back({file, line_no, command, as_written});
  }
}

// The league's options as the sample file gives them (LEAGUE_OPTIONS=...), which the systemd
// unit's command line takes in as $LEAGUE_OPTIONS.
std::string SampleLeagueOptions() {
  std::ifstream in(std::filesystem::path(KLUNE_SOURCE_DIR) / "samples" / "league.conf");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("LEAGUE_OPTIONS=", 0) == 0) return line.substr(15);
  }
  return "";
}

std::string ExpandLeagueOptions(std::string text) {
  const std::string var = "$LEAGUE_OPTIONS";
  for (size_t at; (at = text.find(var)) != std::string::npos;)
    text.replace(at, var.size(), SampleLeagueOptions());
  return text;
}

// A program's command line in a manual page outside a literal block: the formatter would fill
// it into the paragraph and may break it anywhere.
struct Filled {
  std::string file;
  int line;
  std::string text;
};

std::vector<Filled>& FilledCommands() {
  static std::vector<Filled> filled;
  return filled;
}

std::vector<Shown> CollectCommandLines() {
  const std::filesystem::path source(KLUNE_SOURCE_DIR);
  std::vector<std::filesystem::path> files = {source / "README.md"};
  for (const auto& sub : {"docs", "docs/man"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / sub)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".md" || ext == ".scd") files.push_back(entry.path());
    }
  }
  std::vector<Shown> shown;
  FilledCommands().clear();
  // The league's sample options and the systemd unit's command line, as the unit runs it.
  CollectFromShellLine("league.conf", 0,
                       "scorlink-nightly --door-dir /bbs/doors/klune " + SampleLeagueOptions(),
                       shown);
  {
    std::ifstream unit(source / "cmake" / "systemd" / "klune-league@.service.in");
    int n = 0;
    for (std::string line; std::getline(unit, line);) {
      ++n;
      if (line.rfind("ExecStart=", 0) != 0) continue;
      std::string command = line.substr(10);
      for (const auto& [from, to] :
           {std::pair<std::string, std::string>{"@KLUNE_BIN_PATH@", "/usr/bin"},
            {"%f", "/bbs/doors/klune"}}) {
        for (size_t at; (at = command.find(from)) != std::string::npos;)
          command.replace(at, from.size(), to);
      }
      CollectFromShellLine("klune-league@.service", n, ExpandLeagueOptions(command), shown);
    }
  }
  for (const auto& path : files) {
    std::ifstream in(path);
    std::string line;
    bool fenced = false;
    const bool man = path.extension() == ".scd";
    int n = 0;
    const std::string name = path.filename().string();
    std::string joined;  // a block's lines ending in a backslash, joined
    int joined_from = 0;
    while (std::getline(in, line)) {
      ++n;
      if (line.rfind("```", 0) == 0) {
        fenced = !fenced;
        continue;
      }
      const bool indented = line.rfind("    ", 0) == 0;
      const bool man_tab = man && line.rfind("\t", 0) == 0 && line.find('*') == std::string::npos;
      if (fenced || indented || man_tab) {
        // In scdoc a backslash is written twice.
        if (man) {
          for (size_t at = 0; (at = line.find("\\\\", at)) != std::string::npos; ++at)
            line.erase(at, 1);
        }
        if (joined.empty()) joined_from = n;
        if (!line.empty() && line.back() == '\\') {
          joined += line.substr(0, line.size() - 1) + " ";
          continue;
        }
        const std::string whole = ExpandLeagueOptions(joined + line);
        joined.clear();
        const size_t before = shown.size();
        CollectFromShellLine(name, joined_from, whole, shown);
        if (man && !fenced && shown.size() > before)
          FilledCommands().push_back({name, joined_from, whole});
        continue;
      }
      // Inline code spans of more than one word.
      std::regex span("`([^`]+)`");
      for (std::sregex_iterator it(line.begin(), line.end(), span), end; it != end; ++it) {
        std::string code = (*it)[1];
        if (Words(code).size() > 1) CollectFromShellLine(name, n, ExpandLeagueOptions(code), shown);
      }
    }
  }
  return shown;
}

bool IsKluneSwitch(const std::string& upper) {
  static const std::regex irq(R"(/[0-9]{1,2})");
  return upper == "LOCAL" || upper == "/FD" || upper == "%IRQ%" || std::regex_match(upper, irq) ||
         upper == "--UTF8" || upper == "--CP437" || upper == "--HELP" || upper == "--VERSION" ||
         upper.rfind("--DROPFILE=", 0) == 0;
}

// The door: every word is one of its switches, the value of --dropfile, or the configuration
// file (the first other word, which the door's parser must find, with /FD and LOCAL as they
// are written).
std::string CheckKlune(const std::vector<std::string>& words) {
  std::vector<std::string> args(words.begin() + 1, words.end());
  std::string config;
  bool local = false, fossil = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string u = Upper(args[i]);
    if (u == "--DROPFILE") {
      if (i + 1 >= args.size()) return "--dropfile without a path";
      ++i;
      continue;
    }
    if (IsKluneSwitch(u)) {
      local = local || u == "LOCAL";
      fossil = fossil || u == "/FD";
      continue;
    }
    if (u.rfind("--", 0) == 0) return "unknown switch " + args[i];
    if (!config.empty()) return "a second configuration file: " + args[i];
    if (i != 0) return "the configuration file is not the first word: " + args[i];
    config = u;
  }
  // --help and --version stand alone and end the door before anything is read; the rest of
  // the line goes to the door's parser.
  if (args.size() == 1 && (Upper(args[0]) == "--HELP" || Upper(args[0]) == "--VERSION")) return "";
  hatchway::CommandLine parsed =
      hatchway::ParseCommandLine(args, [](const std::string&) { return std::string(); });
  if (parsed.config_name != config)
    return "the door reads the configuration file as \"" + parsed.config_name + "\"";
  if (parsed.local != local) return "the door reads LOCAL differently";
  if (parsed.fossil != fossil) return "the door reads /FD differently";
  if (!parsed.refused.empty()) return "the door refuses " + parsed.refused.front();
  return "";
}

// scorlink-nightly: its own parser accepts the line (the door folder, which it checks exists,
// stands in for this machine's), every link is an FTN address binkd's outbound can name, and
// a --member's inbound is a path.
std::string CheckNightly(const std::vector<std::string>& words) {
  std::vector<std::string> args(words.begin() + 1, words.end());
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--door-dir") args[i + 1] = KLUNE_SOURCE_DIR;
  }
  nightly::ParsedOptions parsed = nightly::ParseOptions(args);
  if (parsed.kind == nightly::ParsedOptions::Kind::kError) return parsed.error;
  if (parsed.kind != nightly::ParsedOptions::Kind::kRun)
    return args.size() == 1 ? "" : "--help or --version with more";
  for (const std::string& link : parsed.options.links) {
    if (!nightly::FloPath("/var/spool/ftn/outb", link)) return "not an FTN address: " + link;
  }
  for (const nightly::Member& m : parsed.options.members) {
    if (!m.inbound.is_absolute())
      return "a --member inbound that is no absolute path: " + m.inbound.string();
  }
  return "";
}

std::string CheckScorlink(const std::vector<std::string>& words) {
  std::string tail;
  for (size_t i = 1; i < words.size(); ++i) tail += (i > 1 ? " " : "") + words[i];
  scorlink::CommandLine parsed = scorlink::ParseCommandLine(tail);
  if (parsed.Error != scorlink::CommandLineError::kNone)
    return std::string(scorlink::CommandLineMessage(parsed.Error));
  if (Upper(tail).find(" HUB") != std::string::npos && !parsed.Hub) return "HUB not seen";
  if (parsed.ConfigName.find(' ') != std::string::npos) return "a configuration name with a blank";
  return "";
}

std::string Check(const Shown& s) {
  const std::string& program = s.words[0];
  if (program == "klune") return CheckKlune(s.words);
  if (program == "scorlink") return CheckScorlink(s.words);
  if (program == "klune-console")
    return s.words.size() == 2 ? "" : "klune-console takes one socket";
  if (program == "klune-sysop") {
    std::vector<std::string> args(s.words.begin() + 1, s.words.end());
    return klune::ParseSysopCommandLine(args) ? "" : "not a klune-sysop command";
  }
  if (program == "scorlink-nightly") return CheckNightly(s.words);
  return "";
}

// The door is in /usr/games (or /usr/local/games), which root's PATH and sudo's secure_path do
// not hold: a line that starts it names it by its path. --help and --version alone, which a
// sysop may try anywhere, too.
std::string CheckDoorPath(const Shown& s) {
  if (s.words[0] != "klune") return "";
  return s.path.find('/') == std::string::npos ? "the door without its path (/usr/games/klune)"
                                               : "";
}

TEST(DocsCommandLines, EveryShownCommandLineParses) {
  std::vector<Shown> shown = CollectCommandLines();
  std::set<std::string> programs_seen;
  for (const Shown& s : shown) {
    std::string text;
    for (const std::string& w : s.words) text += w + " ";
    SCOPED_TRACE(s.file + ":" + std::to_string(s.line) + ": " + text);
    EXPECT_EQ(Check(s), "");
    EXPECT_EQ(CheckDoorPath(s), "");
    programs_seen.insert(s.words[0]);
  }
  // The collection itself works: the manual shows each of the five programs at work.
  for (const char* p : {"klune", "scorlink", "klune-console", "klune-sysop", "scorlink-nightly"})
    EXPECT_TRUE(programs_seen.count(p)) << p;
  EXPECT_GT(shown.size(), 30u);
  // scorlink-nightly's lines: league.md's, its manual page's (continued lines joined), the
  // sample options and the systemd unit's.
  std::set<std::string> nightly_files;
  for (const Shown& s : shown) {
    if (s.words[0] == "scorlink-nightly" && s.words.size() > 2) nightly_files.insert(s.file);
  }
  for (const char* f :
       {"league.md", "scorlink-nightly.1.scd", "league.conf", "klune-league@.service"})
    EXPECT_TRUE(nightly_files.count(f)) << f;
}

// scorlink-nightly's --help, its manual page and league.md tell --poll's binkd command line and
// where binkd is looked for the same way.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DocsCommandLines, NightlyHelpManualAndLeaguePageAgreeOnBinkd) {
  const std::filesystem::path source(KLUNE_SOURCE_DIR);
  struct Text {
    const char* name;
    std::string text;
    const char* poll_line;  // --poll's binkd command line as that text writes it
    const char* search;     // where the text tells where binkd is looked for
  };
  const Text texts[] = {
      {"--help", nightly::UsageText(), "binkd -p -q -P LINK... BINKD-CFG", "--binkd PROG"},
      {"scorlink-nightly.1.scd", ReadText(source / "docs/man/scorlink-nightly.1.scd"),
       "*binkd -p -q -P* _LINK_ ... _BINKD-CFG_", "*--binkd* _PROGRAM_"},
      {"league.md", ReadText(source / "docs/league.md"), "`binkd -p -q -P LINK... BINKD-CFG`",
       "binkd is looked for"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    EXPECT_NE(t.text.find(t.poll_line), std::string::npos) << t.poll_line;
    const size_t at = t.text.find(t.search);
    ASSERT_NE(at, std::string::npos) << t.search;
    const std::string window = t.text.substr(at, 400);
    // On PATH first, then these folders in this order.
    size_t last = window.find("PATH");
    ASSERT_NE(last, std::string::npos);
    for (const char* dir : {"/usr/sbin", "/usr/local/sbin", "/sbin"}) {
      const size_t next = window.find(dir, last + 1);
      EXPECT_NE(next, std::string::npos) << dir << " after " << window.substr(last, 40);
      if (next != std::string::npos) last = next + std::string(dir).size();
    }
  }
}

TEST(DocsCommandLines, ManualPagesShowCommandsInLiteralBlocks) {
  CollectCommandLines();
  for (const Filled& f : FilledCommands()) {
    ADD_FAILURE() << f.file << ":" << f.line
                  << ": a command in a filled paragraph (put it in a ``` block): " << f.text;
  }
}

TEST(DocsCommandLines, TheCheckRejectsWhatTheProgramsWouldNot) {
  struct Case {
    std::vector<std::string> words;
    bool ok;
  };
  const Case cases[] = {
      {{"klune", "KLUNE.CFG", "/FD"}, true},
      {{"klune", "LOCAL"}, true},
      {{"klune", "KLUNE.CFG", "/FD", "--dropfile", "%f"}, true},
      {{"klune", "/FD", "KLUNE.CFG"}, false},  // the door would take /FD for the file name
      {{"klune", "KLUNE.CFG", "/FD", "--dropfile"}, false},
      {{"klune", "KLUNE.CFG", "OTHER.CFG"}, false},
      {{"klune", "KLUNE.CFG", "--fossil"}, false},
      {{"klune", "KLUNE.CFG", "--dropfile="}, false},  // a switch the door knows, with no path
      {{"scorlink", "KLUNE", "KLUNE.CFG", "HUB"}, true},
      {{"scorlink", "NOSUCHDOOR", "KLUNE.CFG"}, false},
      {{"scorlink", "KLUNE"}, false},
      {{"klune-console"}, false},
      {{"klune-sysop", "remove"}, false},
      {{"klune-sysop", "--dir", "/srv/x", "list"}, true},
      {{"scorlink-nightly", "--door-dir", "/bbs/doors/klune", "--inbound", "/i", "--outbound", "/o",
        "--link", "21:1/100@fidonet"},
       true},
      {{"scorlink-nightly", "--hub", "--door-dir", "/d", "--inbound", "/i", "--outbound", "/o",
        "--member", "101,21:1/101@fidonet,/var/spool/ftn/inb-101"},
       true},
      {{"scorlink-nightly", "--help"}, true},
      {{"scorlink-nightly", "--door-dir", "/d", "--inbound", "/i", "--outbound", "/o"},
       false},  // no link
      {{"scorlink-nightly", "--door-dir", "/d", "--inbound", "/i", "--outbound", "/o", "--link",
        "hub.example.org"},
       false},  // a host name, not an FTN address
      {{"scorlink-nightly", "--door-dir", "/d", "--inbound", "/i", "--outbound", "/o", "--member",
        "101,21:1/101@fidonet,/x"},
       false},  // --member without --hub
      {{"scorlink-nightly", "--door-dir", "/d", "--inbound", "/i", "--outbound", "/o", "--link",
        "21:1/100", "--poll"},
       false},
      {{"scorlink-nightly", "--door-dir", "/d", "--inbound", "/i", "--outbound", "/o", "--link",
        "21:1/100", "--umask", "007"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(Check({"case", 0, c.words, c.words[0]}).empty(), c.ok)
        << Check({"case", 0, c.words, c.words[0]});
  }
}

TEST(DocsCommandLines, TheDoorIsNamedByItsPath) {
  struct Case {
    const char* line;
    bool ok;
  };
  const Case cases[] = {
      {"cd /bbs/doors/klune && /usr/games/klune KLUNE.CFG LOCAL", true},
      {"exec /usr/local/games/klune KLUNE.CFG /FD --dropfile \"$1\"", true},
      {"cd /bbs/doors/klune && klune KLUNE.CFG LOCAL", false},
      {"klune KLUNE.CFG /FD", false},
      {"klune-sysop --dir /bbs/doors/klune list", true},  // the sysop's programs are in /usr/bin
  };
  for (const Case& c : cases) {
    std::vector<Shown> shown;
    CollectFromShellLine("case", 1, c.line, shown);
    ASSERT_EQ(shown.size(), 1u) << c.line;
    EXPECT_EQ(CheckDoorPath(shown[0]).empty(), c.ok) << c.line;
  }
}

TEST(DocsCommandLines, CommandsHandedToAnotherShellAreSeen) {
  std::vector<Shown> shown;
  CollectFromShellLine(
      "case", 1,
      "su -s /bin/sh -c 'umask 007; while sleep 60; do /usr/bin/scorlink-nightly --door-dir /d "
      "--inbound /i --outbound /o --link 21:1/100@fidonet; done' bbs &",
      shown);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].words.back(), "21:1/100@fidonet");
  EXPECT_EQ(Check(shown[0]), "");
}

TEST(DocsCommandLines, ShellRedirectionsAreNotTheProgramsWords) {
  std::vector<Shown> shown;
  CollectFromShellLine("case", 1, "exec /usr/games/klune KLUNE.CFG /FD 0<&3 2>/dev/null", shown);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].words, (std::vector<std::string>{"klune", "KLUNE.CFG", "/FD"}));
  EXPECT_EQ(Check(shown[0]), "");
}

// A path to one of the programs, when it names a place other than where the package (or a
// source install under /usr/local) puts it: the door in games/, the sysop's programs in bin/.
// Only paths through a programs' folder (bin/, games/, /opt/) or the door folder are paths to
// a program; /bbs/doors/klune alone is the door's folder.
std::string MisplacedProgram(const std::string& line) {
  static const std::regex path(
      R"((^|[\s"'`(=\[])(/[A-Za-z0-9_./-]*/)(klune|scorlink|klune-console|klune-sysop|scorlink-nightly)(?=$|[\s"'`),;\]]))");
  for (std::sregex_iterator it(line.begin(), line.end(), path), end; it != end; ++it) {
    const std::string dir = (*it)[2], program = (*it)[3];
    const bool through_programs = dir.ends_with("bin/") || dir.ends_with("games/") ||
                                  dir.starts_with("/opt/") || dir == "/bbs/doors/klune/";
    if (!through_programs) continue;
    const bool door = program == "klune";
    const bool right = door ? (dir == "/usr/games/" || dir == "/usr/local/games/")
                            : (dir == "/usr/bin/" || dir == "/usr/local/bin/");
    if (!right) return dir + program;
  }
  return "";
}

TEST(DocsProgramPaths, EveryPageNamesTheProgramsWhereTheyAreInstalled) {
  std::vector<std::filesystem::path> files = {std::filesystem::path(KLUNE_SOURCE_DIR) /
                                              "README.md"};
  for (const auto& sub : {"docs", "docs/man"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(KLUNE_SOURCE_DIR) / sub)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".md" || ext == ".scd") files.push_back(entry.path());
    }
  }
  int paths_seen = 0;
  for (const auto& file : files) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      EXPECT_EQ(MisplacedProgram(line), "") << file.filename().string() << ":" << n << ": " << line;
      if (line.find("/usr/games/klune") != std::string::npos ||
          line.find("/usr/bin/scorlink") != std::string::npos)
        ++paths_seen;
    }
  }
  EXPECT_GT(paths_seen, 10);  // the pages do name the programs by their paths
}

TEST(DocsProgramPaths, TheCheckFindsProgramsInTheWrongPlace) {
  struct Case {
    const char* line;
    const char* wrong;
  };
  const Case cases[] = {
      {"exec /usr/games/klune KLUNE.CFG /FD", ""},
      {"cd /bbs/doors/klune && /usr/bin/scorlink KLUNE KLUNE.CFG", ""},
      {"30 2 * * * /usr/bin/scorlink-nightly --door-dir /bbs/doors/klune", ""},
      {"`/usr/local/games/klune` and `/usr/local/bin/klune-sysop`", ""},
      {"cwd: /bbs/doors/klune", ""},
      {"30 2 * * * /opt/klune/bin/scorlink-nightly --door-dir /bbs/doors/klune",
       "/opt/klune/bin/scorlink-nightly"},
      {"cd /bbs/doors/klune && /usr/games/scorlink KLUNE KLUNE.CFG", "/usr/games/scorlink"},
      {"`/usr/games/klune-sysop list`", "/usr/games/klune-sysop"},
      {"/bbs/doors/klune/klune /bbs/doors/klune/KLUNE.CFG /FD", "/bbs/doors/klune/klune"},
      {"/usr/bin/klune KLUNE.CFG", "/usr/bin/klune"},
      {"SCORLINK_WEB=/var/www/bbs /opt/klune/scorlink KLUNE KLUNE.CFG", "/opt/klune/scorlink"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MisplacedProgram(c.line), c.wrong);
  }
}

}  // namespace
