/*
 * Checks the command-line functions against exact expected text: which argument lists get a help
 * or version answer, the usage-error format and its code, when a word is quoted for the shell, and
 * the root refusal message. The refusal case depends on who runs the test: as root it hands a
 * temporary folder to "nobody" and checks the whole message, and as anyone else it checks that
 * nothing is refused.
 */
#include "platform/command_line_convention.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <sstream>

namespace platform {
namespace {

TEST(CommandLineConvention, HelpAndVersionAloneAreAnsweredOnTheOutput) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> code;
    std::string out;
  } cases[] = {
      {{"--help"}, 0, "usage: prog X\n"},
      {{"--version"}, 0, "prog " + std::string(PackageVersion()) + "\n"},
      {{"--help", "x"}, std::nullopt, ""},
      {{"--Version"}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  // Each rejected list must also leave the output empty, including the capitalised --Version,
  // since the match is exact.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out;
    EXPECT_EQ(AnswerHelpOrVersion(c.args, "prog", "usage: prog X\n", out), c.code);
    EXPECT_EQ(out.str(), c.out);
  }
  EXPECT_EQ(PackageVersion(), "1.5.0");
}

TEST(CommandLineConvention, AUsageErrorNamesTheProblemThenTheUsageAndIsTwo) {
  std::ostringstream err;
  EXPECT_EQ(UsageError("prog", "unknown option --x", "usage: prog X\n", err), 2);
  EXPECT_EQ(err.str(), "prog: unknown option --x\nusage: prog X\n");
}

TEST(CommandLineConvention, WordsAreQuotedForTheShellOnlyWhenNeeded) {
  EXPECT_EQ(ShellQuoted("KLUNE.CFG"), "KLUNE.CFG");
  EXPECT_EQ(ShellQuoted("/usr/games/klune"), "/usr/games/klune");
  EXPECT_EQ(ShellQuoted("--dropfile=/bbs/node 1/DOOR.SYS"), "'--dropfile=/bbs/node 1/DOOR.SYS'");
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuoted(""), "''");
}

TEST(CommandLineConvention, RootIsRefusedOnlyInAFolderOfAnotherUser) {
  // A folder of root's own is root's to use; anyone else is never refused.
  EXPECT_EQ(RootInForeignFolder("prog", "/", {"prog"}), std::nullopt);
  char name[] = "/tmp/convention_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  // The "nobody" account must exist even when the test does not run as root.
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  if (geteuid() == 0) {
    // Without the chown the new folder would be root's own, and root is never refused there.
    ASSERT_EQ(chown(name, nobody->pw_uid, nobody->pw_gid), 0);
    const std::optional<std::string> refused =
        RootInForeignFolder("prog", name, {"prog", "A B", "C"});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "prog: not run as root in " + std::string(name) +
                            ", which belongs to nobody: the files it made there would be root's, "
                            "and the BBS (running as nobody) could not write them. Nothing was "
                            "changed. Run it as the folder's owner:\n"
                            "    sudo -u nobody sh -c 'umask 007; exec prog '\\''A B'\\'' C'\n");
  } else {
    // For anyone other than root the check returns at the effective-user test, before looking at
    // the folder.
    EXPECT_EQ(RootInForeignFolder("prog", name, {"prog"}), std::nullopt);
  }
  rmdir(name);
}

}  // namespace
}  // namespace platform
