// Every command line the manual shows (README.md, docs/*.md, the manual pages' sources) is
// one the programs accept: the door's and SCORLINK's own command-line parsers read it as the
// text around it says, and klune-console and klune-sysop get the arguments they take.
//
// A command line is a line of a code block, or an inline code span, whose command (after any
// "cd DIR &&", "VAR=value" words and a path) is one of the programs. Values may be
// placeholders such as <node> or a BBS's substitution (%f, {dropFilePath}).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "hatchway/startup.h"
#include "klune/sysop_tool.h"
#include "scorlink/command_line.h"

namespace {

struct Shown {
  std::string file;
  int line;
  std::vector<std::string> words;  // the program's name, then its arguments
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
  // A command given to a shell in single quotes (sh -c 'umask 007; exec klune ...') is
  // checked as the shell line it is.
  text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
  std::regex splitter(R"(&&|\|\||;|\||\(|\))");
  for (std::sregex_token_iterator it(text.begin(), text.end(), splitter, -1), end; it != end; ++it) {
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
    while (i < words.size() && (std::regex_match(words[i], std::regex(R"([A-Za-z_][A-Za-z0-9_]*=.*)")) ||
                                words[i] == "exec" || words[i] == "$")) {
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
    command[0] = program;
    out.push_back({file, line_no, command});
  }
}

std::vector<Shown> CollectCommandLines() {
  std::vector<std::filesystem::path> files = {std::filesystem::path(KLUNE_SOURCE_DIR) / "README.md"};
  for (const auto& sub : {"docs", "docs/man"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KLUNE_SOURCE_DIR) / sub)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".md" || ext == ".scd") files.push_back(entry.path());
    }
  }
  std::vector<Shown> shown;
  for (const auto& path : files) {
    std::ifstream in(path);
    std::string line;
    bool fenced = false;
    const bool man = path.extension() == ".scd";
    int n = 0;
    const std::string name = path.filename().string();
    while (std::getline(in, line)) {
      ++n;
      if (line.rfind("```", 0) == 0) {
        fenced = !fenced;
        continue;
      }
      if (fenced || line.rfind("    ", 0) == 0 || (man && line.rfind("\t", 0) == 0 &&
                                                     line.find('*') == std::string::npos)) {
        CollectFromShellLine(name, n, line, shown);
        continue;
      }
      // Inline code spans of more than one word.
      std::regex span("`([^`]+)`");
      for (std::sregex_iterator it(line.begin(), line.end(), span), end; it != end; ++it) {
        std::string code = (*it)[1];
        if (Words(code).size() > 1) CollectFromShellLine(name, n, code, shown);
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
  if (program == "klune-console") return s.words.size() == 2 ? "" : "klune-console takes one socket";
  if (program == "klune-sysop") {
    std::vector<std::string> args(s.words.begin() + 1, s.words.end());
    return klune::ParseSysopCommandLine(args) ? "" : "not a klune-sysop command";
  }
  return "";  // scorlink-nightly: its arguments are its own page's business
}

TEST(DocsCommandLines, EveryShownCommandLineParses) {
  std::vector<Shown> shown = CollectCommandLines();
  std::set<std::string> programs_seen;
  for (const Shown& s : shown) {
    std::string text;
    for (const std::string& w : s.words) text += w + " ";
    SCOPED_TRACE(s.file + ":" + std::to_string(s.line) + ": " + text);
    EXPECT_EQ(Check(s), "");
    programs_seen.insert(s.words[0]);
  }
  // The collection itself works: the manual shows each of the four programs at work.
  for (const char* p : {"klune", "scorlink", "klune-console", "klune-sysop"})
    EXPECT_TRUE(programs_seen.count(p)) << p;
  EXPECT_GT(shown.size(), 30u);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(Check({"case", 0, c.words}).empty(), c.ok) << Check({"case", 0, c.words});
  }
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
  std::vector<std::filesystem::path> files = {std::filesystem::path(KLUNE_SOURCE_DIR) / "README.md"};
  for (const auto& sub : {"docs", "docs/man"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KLUNE_SOURCE_DIR) / sub)) {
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
      {"30 2 * * * /opt/klune/bin/scorlink-nightly --door-dir /bbs/doors/klune", "/opt/klune/bin/scorlink-nightly"},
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
