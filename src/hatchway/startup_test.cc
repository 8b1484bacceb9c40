/*
 * Tests the start-up parsing functions against fixed tables: ParseCommandLine for switches, the
 * drop file, refused words and the character set, ExpandDropFilePath for macro replacement, and
 * UsageText for the forms it names. Every call gets its environment from Env, so no test depends
 * on the real process environment. The table-driven tests wrap each case in SCOPED_TRACE with its
 * arguments joined by blanks, so a failing expectation names the case it came from.
 */
#include "hatchway/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace hatchway {
namespace {

// Builds an EnvLookup from a fixed map; the lambda captures the map by value so the lookup stays
// valid after Env returns, and a name not in the map gives "" just as an unset variable would.
EnvLookup Env(std::map<std::string, std::string> values) {
  return [values](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

TEST(ParseCommandLine, SwitchesCountOnlyAsWholeWordsInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    bool local;
    bool fossil;
    int irq;
  };
  // LOCAL and FD inside a path are no switches, only whole words are; an argument holding blanks
  // is split into words; "/5" and "/12" set the IRQ, while "/123" is no switch and, coming after
  // KLUNE.CFG, does not take the configuration name's place.
  const Case cases[] = {
      {{"/usr/local/games/klune/KLUNE.CFG"}, "/USR/LOCAL/GAMES/KLUNE/KLUNE.CFG", false, false, 0},
      {{"/srv/LOCAL/KLUNE.CFG", "/FD"}, "/SRV/LOCAL/KLUNE.CFG", false, true, 0},
      {{"/bbs/fd/klune.cfg"}, "/BBS/FD/KLUNE.CFG", false, false, 0},
      {{"/bbs/FD/local.cfg"}, "/BBS/FD/LOCAL.CFG", false, false, 0},
      {{"/home/localfd/x/KLUNE.CFG", "/5"}, "/HOME/LOCALFD/X/KLUNE.CFG", false, false, 5},
      {{"KLUNE.CFG", "/fd"}, "KLUNE.CFG", false, true, 0},
      {{"KLUNE.CFG", "local"}, "KLUNE.CFG", true, false, 0},
      {{"LOCAL"}, "", true, false, 0},
      {{"klune.cfg /FD /12"}, "KLUNE.CFG", false, true, 12},  // one argument holding blanks
      {{"  KLUNE.CFG", "LoCaL"}, "KLUNE.CFG", true, false, 0},
      {{"/FD", "KLUNE.CFG"}, "KLUNE.CFG", false, true, 0},    // the first word that is no switch
      {{"KLUNE.CFG", "/123"}, "KLUNE.CFG", false, false, 0},  // three digits: no switch
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine cl = ParseCommandLine(c.args, Env({}));
    EXPECT_EQ(cl.config_name, c.config);
    EXPECT_EQ(cl.local, c.local);
    EXPECT_EQ(cl.fossil, c.fossil);
    EXPECT_EQ(cl.port_irq, c.irq);
  }
}

TEST(ParseCommandLine, IrqWordTakesTheEnvironmentVariable) {
  // With both "/3" and a lower-case "%irq%" given, port_irq ends as the variable's 7.
  const CommandLine cl = ParseCommandLine({"KLUNE.CFG", "/3", "%irq%"}, Env({{"IRQ", "7"}}));
  EXPECT_EQ(cl.port_irq, 7);
  EXPECT_EQ(cl.config_name, "KLUNE.CFG");
  // Inside a path it is no switch.
  EXPECT_EQ(ParseCommandLine({"/x%IRQ%/K.CFG"}, Env({{"IRQ", "7"}})).port_irq, 0);
}

TEST(ParseCommandLine, HelpVersionAndDropFile) {
  EXPECT_TRUE(ParseCommandLine({"--help"}, Env({})).help);
  EXPECT_TRUE(ParseCommandLine({"--VERSION"}, Env({})).version);
  EXPECT_EQ(ParseCommandLine({"--help"}, Env({})).config_name, "");

  // The drop file path keeps its blank and its lower case, unlike the configuration name, and a
  // switch after it is still read.
  const CommandLine equals =
      ParseCommandLine({"KLUNE.CFG", "--dropfile=/bbs/node 2/door32.sys", "/FD"}, Env({}));
  ASSERT_TRUE(equals.drop_file);
  EXPECT_EQ(*equals.drop_file, "/bbs/node 2/door32.sys");
  EXPECT_EQ(equals.config_name, "KLUNE.CFG");
  EXPECT_TRUE(equals.fossil);

  // The word after a bare --dropfile is taken as the path, so its LOCAL segment sets nothing and
  // K.CFG still becomes the configuration name.
  const CommandLine separate =
      ParseCommandLine({"--dropfile", "/bbs/LOCAL/DOOR.SYS", "K.CFG"}, Env({}));
  ASSERT_TRUE(separate.drop_file);
  EXPECT_EQ(*separate.drop_file, "/bbs/LOCAL/DOOR.SYS");
  EXPECT_EQ(separate.config_name, "K.CFG");
  EXPECT_FALSE(separate.local);

  EXPECT_FALSE(ParseCommandLine({"KLUNE.CFG"}, Env({})).drop_file);
}

TEST(ParseCommandLine, DropFileSwitchInAnyCaseAndUnknownSwitchesRefused) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> drop_file;
    std::vector<std::string> refused;
  };
  // Misspelt switches are refused as written; "--DROPFILE=" sets an empty drop file yet is
  // refused, while a bare "--dropfile" at the end sets none; known switches in any case are never
  // refused.
  const Case cases[] = {
      {{"K.CFG", "--DROPFILE=/bbs/n2/door.sys"}, "/bbs/n2/door.sys", {}},
      {{"K.CFG", "--DropFile", "/bbs/n2/door.sys"}, "/bbs/n2/door.sys", {}},
      {{"--dropFILE=/Bbs/N2/Door.Sys", "K.CFG"}, "/Bbs/N2/Door.Sys", {}},
      {{"K.CFG", "--drop-file=/bbs/n2/door.sys"}, std::nullopt, {"--drop-file=/bbs/n2/door.sys"}},
      {{"K.CFG", "--dropfiles", "/x"}, std::nullopt, {"--dropfiles"}},
      {{"K.CFG", "/FD --bogus"}, std::nullopt, {"--bogus"}},
      {{"K.CFG", "--dropfile"}, std::nullopt, {"--dropfile (no path after it)"}},
      {{"K.CFG", "--DROPFILE="}, "", {"--DROPFILE= (no path after it)"}},
      {{"K.CFG", "--utf8", "--Cp437", "--HELP", "--version"}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine cl = ParseCommandLine(c.args, Env({}));
    EXPECT_EQ(cl.drop_file, c.drop_file);
    EXPECT_EQ(cl.refused, c.refused);
    EXPECT_EQ(cl.config_name, "K.CFG");
  }
}

TEST(ParseCommandLine, CharsetFromTheCommandLineOrTheEnvironment) {
  struct Case {
    std::vector<std::string> args;
    std::string env;
    Charset expected;
  };
  // The variable is read case-insensitively and "UTF-8" counts as utf8; an unknown value gives
  // kAuto, and a command-line switch beats the variable.
  const Case cases[] = {
      {{"K.CFG"}, "", Charset::kAuto},
      {{"K.CFG", "--utf8"}, "", Charset::kUtf8},
      {{"K.CFG", "--CP437"}, "", Charset::kCp437},
      {{"K.CFG"}, "utf8", Charset::kUtf8},
      {{"K.CFG"}, "UTF-8", Charset::kUtf8},
      {{"K.CFG"}, "cp437", Charset::kCp437},
      {{"K.CFG"}, "auto", Charset::kAuto},
      {{"K.CFG"}, "ebcdic", Charset::kAuto},            // not a set the door knows
      {{"K.CFG", "--cp437"}, "utf8", Charset::kCp437},  // the command line wins
      {{"K.CFG", "--utf8"}, "cp437", Charset::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " / " + c.env);
    EXPECT_EQ(ParseCommandLine(c.args, Env({{"KLUNE_CHARSET", c.env}})).charset, c.expected);
  }
}

TEST(ExpandDropFilePath, EveryOccurrenceOfEachMacroIsReplaced) {
  // The line is trimmed and upper-cased; PCBNODE is unset there, so each %PCBNODE% becomes "",
  // giving "/N/DOOR.SYS".
  const EnvLookup env = Env({{"WCNODEID", "3"}, {"PCBDRIVE", "C:"}, {"PCBDIR", "\\PCB"}});
  EXPECT_EQ(ExpandDropFilePath(" /bbs/node%WCNODEID%/DORINFO%WCNODEID%.DEF ", env),
            "/BBS/NODE3/DORINFO3.DEF");
  EXPECT_EQ(ExpandDropFilePath("%PCBDRIVE%%PCBDIR%\\PCBOARD.SYS", env), "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(ExpandDropFilePath("/n%PCBNODE%/%PCBNODE%DOOR.SYS", env), "/N/DOOR.SYS");
  // A value holding its own macro is put in once, not again and again.
  EXPECT_EQ(ExpandDropFilePath("%PCBNODE%/%PCBNODE%", Env({{"PCBNODE", "%PCBNODE%"}})),
            "%PCBNODE%/%PCBNODE%");
}

TEST(UsageText, NamesEveryForm) {
  const std::string usage = UsageText("klune");
  // Each form must appear somewhere in the usage text; order and layout are not checked.
  for (const char* form : {"LOCAL", "/FD", "--dropfile=PATH", "--utf8", "--cp437", "--help",
                           "--version", "KLUNE_CHARSET", "%IRQ%"}) {
    SCOPED_TRACE(form);
    EXPECT_NE(usage.find(form), std::string::npos);
  }
}

}  // namespace
}  // namespace hatchway
