/*
 * Checks ResolvePath, PathExists and WildcardMatch against a fresh temporary tree holding
 * bbs/Node1/door.sys and bbs/KLUNE.USR, removed after each test.
 */
#include "platform/path_resolver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs apart.
    root_ = fs::temp_directory_path() / ("resolver_" + std::to_string(getpid()));
    fs::create_directories(root_ / "bbs" / "Node1");
    std::ofstream(root_ / "bbs" / "Node1" / "door.sys") << "x";
    std::ofstream(root_ / "bbs" / "KLUNE.USR") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  // Upper-cases the temporary directory part too, so every component needs case-blind matching.
  std::string Upper(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  fs::path root_;
};

TEST_F(PathResolverTest, FindsEveryComponentWhateverItsCase) {
  EXPECT_EQ(ResolvePath(Upper(root_ / "bbs" / "node1" / "door.sys")),
            root_ / "bbs" / "Node1" / "door.sys");
  std::string dos = Upper(root_ / "bbs" / "node1" / "door.sys");
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(ResolvePath(dos), root_ / "bbs" / "Node1" / "door.sys");
  // Surrounding blanks must be trimmed.
  EXPECT_EQ(ResolvePath("  " + Upper(root_ / "bbs" / "klune.usr") + "  "),
            root_ / "bbs" / "KLUNE.USR");
  EXPECT_TRUE(PathExists(Upper(root_ / "BBS")));
}

TEST_F(PathResolverTest, NewFilesKeepTheirSpellingAndRelativeNamesStayRelative) {
  // The missing JACKPOT keeps its spelling while Node1 is corrected.
  EXPECT_EQ(ResolvePath(Upper(root_ / "bbs" / "node1") + "/JACKPOT"),
            root_ / "bbs" / "Node1" / "JACKPOT");
  // Resolved against `base` on disk but returned relative.
  EXPECT_EQ(ResolvePath("KLUNE.USR", root_ / "bbs"), fs::path("KLUNE.USR"));
  EXPECT_EQ(ResolvePath("klune.usr", root_ / "bbs"), fs::path("KLUNE.USR"));
  EXPECT_EQ(ResolvePath(""), fs::path());
}

TEST_F(PathResolverTest, DriveLettersAreDropped) {
  EXPECT_EQ(ResolvePath("C:" + Upper(root_ / "bbs" / "node1" / "door.sys")),
            root_ / "bbs" / "Node1" / "door.sys");
  EXPECT_EQ(ResolvePath("C:").string(), "/");
}

TEST(WildcardMatch, DosPatterns) {
  EXPECT_TRUE(WildcardMatch("*.ISC", "klune.isc"));
  EXPECT_TRUE(WildcardMatch("KLUNE?.*", "KLUNE0.001"));
  // '?' needs exactly one character, so the pattern's '.' meets '0'.
  EXPECT_FALSE(WildcardMatch("KLUNE?.*", "KLUNE.001"));
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_FALSE(WildcardMatch("A*B", "ACD"));
}

}  // namespace
}  // namespace platform
