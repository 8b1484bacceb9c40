// The export to KLUNE.ISC: exact bytes, matching, damaged files, and several door processes
// (and SCORLINK) working on the file at once.
#include "scoreboard/score_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "scoreboard/board_test_util.h"
#include "testing/pty_process.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace scoreboard {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestDoor;

PlayerEntry DatedEntry(const std::string& name, double points, const std::string& date) {
  return PlayerEntry{date.substr(0, 2), PadTo(name, 30), points, date};
}

// The header the game creates, spelled out byte by byte.
std::string NewHeaderBytes() {
  std::string h(251, '\0');
  h.replace(22, 2, "00");
  h.replace(24, 25, "No Prior Month High Score");
  h.replace(76, 35, Blanks(35));
  return h;
}

std::string PointsBytes(double v) {
  uint8_t b[8];
  EncodeDouble(v, b);
  return std::string(reinterpret_cast<char*>(b), 8);
}

// One of the game's records, spelled out byte by byte.
std::string RecordBytesOf(const std::string& bbs, const std::string& name, double points,
                          const std::string& date) {
  std::string r = PadTo(bbs, 35) + PadTo(name, 25) + PointsBytes(points) + "KLUNE0  " + date + " " +
                  Blanks(49) + std::string(120, '\0');
  EXPECT_EQ(r.size(), 251u);
  return r;
}

std::string Str(const RecordBytes& b) { return std::string(b.begin(), b.end()); }

const std::string kBbs = "Test BBS";
const std::string kLong = "BARTHOLOMEW THE MAGNIFICENT";  // 27 characters: cut to 25

TEST(ExportScores, TwoExportsOfTheSamePlayersByteForByte) {
  TempDir dir;
  ExportCounts first = ExportToScoreFile(
      {DatedEntry("ALICE", 1234, "03-04-94"), DatedEntry(kLong, 56, "03-05-94")}, kBbs, dir.path());
  EXPECT_EQ(first.added, 2);
  const std::string alice = RecordBytesOf(kBbs, "ALICE", 1234, "03-04");
  EXPECT_EQ(
      ReadFile(dir.path() / "KLUNE.ISC"),
      NewHeaderBytes() + alice + RecordBytesOf(kBbs, "BARTHOLOMEW THE MAGNIFICE", 56, "03-05"));

  ExportCounts second =
      ExportToScoreFile({DatedEntry("ALICE", 2000, "03-09-94"), DatedEntry(kLong, 80, "03-10-94"),
                         DatedEntry("CAROL", 0, "03-10-94")},
                        kBbs, dir.path());
  EXPECT_EQ(second.updated, 2);
  EXPECT_EQ(second.added, 1);
  EXPECT_EQ(ReadFile(dir.path() / "KLUNE.ISC"),
            NewHeaderBytes() + RecordBytesOf(kBbs, "ALICE", 2000, "03-09") +
                RecordBytesOf(kBbs, "BARTHOLOMEW THE MAGNIFICE", 80, "03-10") +
                RecordBytesOf(kBbs, "CAROL", 0, "03-10"));
}

TEST(ExportScores, RecordsMatchOnCutNameAndBbsWithTheirCase) {
  ScoreRecord base = NewExportRecord(DatedEntry("ALICE", 1, "03-01-94"), kBbs);
  struct Case {
    const char* name;
    PlayerEntry player;
    std::string bbs;
    bool same;
  } cases[] = {
      {"same", DatedEntry("ALICE", 5, "03-02-94"), kBbs, true},
      {"other BBS", DatedEntry("ALICE", 5, "03-02-94"), "Other BBS", false},
      {"other case of name", DatedEntry("Alice", 5, "03-02-94"), kBbs, false},
      {"other case of BBS", DatedEntry("ALICE", 5, "03-02-94"), "TEST BBS", false},
      {"BBS with trailing blanks", DatedEntry("ALICE", 5, "03-02-94"), kBbs + "   ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsRecordOf(base, c.player, c.bbs), c.same);
  }
  const std::string long_bbs(40, 'B');  // cut to 35 on both sides
  ScoreRecord long_record = NewExportRecord(DatedEntry(kLong, 1, "03-01-94"), long_bbs);
  EXPECT_TRUE(IsRecordOf(DecodeRecord(EncodeRecord(long_record)), DatedEntry(kLong, 2, "03-02-94"),
                         long_bbs));
  // A name whose 25th character is a blank still finds its record.
  std::string blank_at_25 = std::string(24, 'X') + " YZ";
  ScoreRecord r =
      DecodeRecord(EncodeRecord(NewExportRecord(DatedEntry(blank_at_25, 1, "03-01-94"), kBbs)));
  EXPECT_TRUE(IsRecordOf(r, DatedEntry(blank_at_25, 2, "03-02-94"), kBbs));
}

TEST(ExportScores, OtherRecordsAndTrailingBytesStayAsTheyWere) {
  TempDir dir;
  ScoreHeader header = NewScoreHeader();
  header.WinnerMonth = "02";
  header.WinnerName = "OLD WINNER";
  header.WinnerScore = 777;
  header.ExtraValues[3] = 42;
  std::string foreign =
      Str(EncodeRecord(NewExportRecord(DatedEntry("ALICE", 9, "02-01-94"), "Hub BBS")));
  std::string before = Str(EncodeHeader(header)) + foreign;
  WriteFile(dir.path() / "klune.isc", before + std::string(98, 'T'));  // 600 bytes
  ExportToScoreFile({DatedEntry("ALICE", 50, "03-02-94")}, kBbs, dir.path());
  EXPECT_EQ(ReadFile(dir.path() / "klune.isc"), before + RecordBytesOf(kBbs, "ALICE", 50, "03-02"));
  EXPECT_FALSE(fs::exists(dir.path() / "KLUNE.ISC"));  // found whatever its case
}

TEST(ExportScores, EmptyOrCutShortFileGetsAHeaderFirst) {
  for (const std::string& old : {std::string(), std::string(100, '\xee'), std::string(250, 'x')}) {
    SCOPED_TRACE(old.size());
    TempDir dir;
    WriteFile(dir.path() / "KLUNE.ISC", old);
    ExportToScoreFile({DatedEntry("ALICE", 5, "03-02-94")}, kBbs, dir.path());
    EXPECT_EQ(ReadFile(dir.path() / "KLUNE.ISC"),
              NewHeaderBytes() + RecordBytesOf(kBbs, "ALICE", 5, "03-02"));
  }
}

TEST(ExportScores, HugeGarbageFileKeepsEveryByteAndGainsOneRecord) {
  TempDir dir;
  std::mt19937 random(7);
  std::string garbage(2'500'000, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  WriteFile(dir.path() / "KLUNE.ISC", garbage);
  ExportCounts counts = ExportToScoreFile({DatedEntry("ALICE", 5, "03-02-94")}, kBbs, dir.path());
  EXPECT_EQ(counts.added, 1);
  size_t whole = garbage.size() / 251 * 251;
  std::string after = ReadFile(dir.path() / "KLUNE.ISC");
  EXPECT_EQ(after.substr(0, whole), garbage.substr(0, whole));
  EXPECT_EQ(after.substr(whole), RecordBytesOf(kBbs, "ALICE", 5, "03-02"));
}

TEST(ExportScores, UnusableFileIsARunTimeError) {
  TempDir dir;
  fs::create_directory(dir.path() / "KLUNE.ISC");
  EXPECT_THROW(ExportToScoreFile({DatedEntry("ALICE", 5, "03-02-94")}, kBbs, dir.path()),
               platform::RuntimeError);
}

// A lock wait that gives up at the first sight of another holder.
class GiveUpAtOnce : public platform::LockWait {
 public:
  bool Pause(int64_t) override { return false; }
  int64_t NowMillis() override { return 0; }
};

size_t OpenDescriptorCount() {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// An export that cannot have the file's lock gives up with nothing written, and keeps no
// descriptor of the file open behind it.
TEST(ExportScores, GivingUpTheLockLeavesTheFileAsItWasAndNothingOpen) {
  TempDir dir;
  const std::string before = NewHeaderBytes() + RecordBytesOf(kBbs, "ALICE", 5, "03-02");
  WriteFile(dir.path() / "KLUNE.ISC", before);
  platform::UniqueFd holder(::open((dir.path() / "KLUNE.ISC").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(holder.get(), 0);
  ASSERT_TRUE(platform::TakeFileLock(holder.get(), F_WRLCK, 0, 0));
  const size_t open_before = OpenDescriptorCount();
  GiveUpAtOnce give_up;
  EXPECT_THROW(ExportToScoreFile({DatedEntry("BOB", 9, "03-04-94")}, kBbs, dir.path(), &give_up),
               platform::LockTimeout);
  EXPECT_EQ(OpenDescriptorCount(), open_before);
  EXPECT_EQ(ReadFile(dir.path() / "KLUNE.ISC"), before);
}

TEST(ExportScores, ShowsTheWaitingMessageAndUsesTheSessionsBbsName) {
  TempDir dir;
  TestDoor t;
  t.info().BbsName = "Door BBS";
  ExportScores(t.door, {DatedEntry("ALICE", 5, "03-02-94")}, dir.path());
  testing_support::VirtualTerminal vt;
  vt.Feed(t.line.sent());
  EXPECT_EQ(vt.RowText(12).substr(27, 24), " One Moment Please....  ");  // (80 - 23) / 2 = 28
  EXPECT_EQ(vt.Fg(12, 28), 15);
  EXPECT_EQ(vt.Bg(12, 28), 1);
  EXPECT_EQ(vt.Bg(12, 51), 0);
  EXPECT_EQ(ReadFile(dir.path() / "KLUNE.ISC").substr(251, 8), "Door BBS");
}

// ---- several processes at once --------------------------------------------------------------

// Runs body(i) for i = 0..n-1, each in a child process; all start when the gate opens. Returns
// how many children ended normally.
int RunTogether(int n, const std::function<void(int)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) return 0;
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      (void)!::read(gate[0], &c, 1);  // returns at end of file: the gate is open
      int rc = 0;
      try {
        body(i);
      } catch (...) {
        rc = 1;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int ok = 0;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++ok;
  }
  return ok;
}

std::string NodePlayer(int node, int k) {
  return "N" + std::to_string(node) + "P" + std::to_string(k);
}

// What each node's KLUNE.USR holds in round `round`: five players every node shares, and
// players only this node has added so far.
std::vector<PlayerEntry> NodeExport(int node, int round) {
  std::vector<PlayerEntry> players;
  for (int b = 0; b < 5; ++b) {
    players.push_back(DatedEntry("SHARED" + std::to_string(b), 10 * node + round + 1, "03-02-94"));
  }
  for (int k = 0; k <= round; ++k)
    players.push_back(DatedEntry(NodePlayer(node, k), k + 1, "03-02-94"));
  return players;
}

// A file as SCORLINK might have left it: a prior winner and two records of other BBSes.
std::string ExistingFile() {
  ScoreHeader header = NewScoreHeader();
  header.WinnerMonth = "02";
  header.WinnerName = "OLD WINNER";
  header.WinnerBbs = "Hub BBS";
  header.WinnerScore = 777;
  return Str(EncodeHeader(header)) +
         Str(EncodeRecord(NewExportRecord(DatedEntry("ZED", 9, "02-01-94"), "Hub BBS"))) +
         Str(EncodeRecord(NewExportRecord(DatedEntry("YVONNE", 8, "02-01-94"), "Far BBS")));
}

// Every record of the file by (name, BBS), counted.
std::map<std::pair<std::string, std::string>, int> RecordCounts(const std::string& bytes) {
  std::map<std::pair<std::string, std::string>, int> counts;
  std::optional<ScoreFileContents> contents = ParseScoreFile(bytes);
  if (!contents) return counts;
  for (const ScoreRecord& r : contents->Records) {
    ++counts[{TrimTrailingBlanks(r.EntryName), TrimTrailingBlanks(r.EntryBbs)}];
  }
  return counts;
}

constexpr int kNodes = 4;
constexpr int kRounds = 6;

TEST(ExportScoresTogether, NodesExportingAtOnceLoseNothing) {
  TempDir dir;
  const std::string existing = ExistingFile();
  WriteFile(dir.path() / "KLUNE.ISC", existing);
  int ok = RunTogether(kNodes, [&](int node) {
    for (int round = 0; round < kRounds; ++round) {
      ExportToScoreFile(NodeExport(node, round), kBbs, dir.path());
    }
  });
  EXPECT_EQ(ok, kNodes);
  std::string after = ReadFile(dir.path() / "KLUNE.ISC");
  EXPECT_EQ(after.substr(0, existing.size()), existing);  // header and old records untouched
  const size_t expected = 2 + 5 + kNodes * kRounds;
  EXPECT_EQ(after.size(), 251 * (1 + expected));
  auto counts = RecordCounts(after);
  EXPECT_EQ(counts.size(), expected);
  for (const auto& [key, n] : counts) EXPECT_EQ(n, 1) << key.first;
  for (int node = 0; node < kNodes; ++node) {
    for (int k = 0; k < kRounds; ++k) EXPECT_EQ((counts[{NodePlayer(node, k), kBbs}]), 1);
  }
}

// SCORLINK reads the file and renames a rewritten one into place without any lock. Exports that
// overlap it may be lost (they went into the replaced file) until the node's next export; the
// file itself stays whole: SCORLINK's header and records, no record twice, no torn record.
TEST(ExportScoresTogether, ScorlinkRewritingMeanwhileLosesOnlyExportsUntilTheNextOne) {
  TempDir dir;
  const std::string existing = ExistingFile();
  WriteFile(dir.path() / "KLUNE.ISC", existing);
  int ok = RunTogether(kNodes + 1, [&](int who) {
    if (who == kNodes) {  // SCORLINK
      for (int run = 0; run < 30; ++run) {
        std::optional<ScoreFileContents> c = ReadScoreFile(dir.path(), "KLUNE.ISC");
        if (c) RewriteScoreFile(dir.path(), "KLUNE.ISC", *c);
      }
      return;
    }
    for (int round = 0; round < kRounds; ++round) {
      ExportToScoreFile(NodeExport(who, round), kBbs, dir.path());
    }
  });
  EXPECT_EQ(ok, kNodes + 1);

  std::string after = ReadFile(dir.path() / "KLUNE.ISC");
  ASSERT_EQ(after.size() % 251, 0u);
  EXPECT_EQ(after.substr(0, 251), existing.substr(0, 251));
  std::set<std::string> known = {"ZED", "YVONNE"};
  for (int b = 0; b < 5; ++b) known.insert("SHARED" + std::to_string(b));
  for (int node = 0; node < kNodes; ++node) {
    for (int k = 0; k < kRounds; ++k) known.insert(NodePlayer(node, k));
  }
  auto counts = RecordCounts(after);
  for (const auto& [key, n] : counts) {
    EXPECT_EQ(n, 1) << key.first;
    EXPECT_TRUE(known.count(key.first)) << key.first;
  }
  EXPECT_EQ((counts[{"ZED", "Hub BBS"}]), 1);
  EXPECT_EQ((counts[{"YVONNE", "Far BBS"}]), 1);
  RecordProperty("records_lost_until_next_export",
                 static_cast<int>(2 + 5 + kNodes * kRounds - counts.size()));

  // Each node's next export brings back whatever was lost.
  for (int node = 0; node < kNodes; ++node) {
    ExportToScoreFile(NodeExport(node, kRounds - 1), kBbs, dir.path());
  }
  counts = RecordCounts(ReadFile(dir.path() / "KLUNE.ISC"));
  EXPECT_EQ(counts.size(), 2 + 5 + kNodes * kRounds);
}

}  // namespace
}  // namespace scoreboard
