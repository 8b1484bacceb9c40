/*
 * Exercises PlayerFile on a KLUNE.USR in a scratch directory. The first tests use one process: a
 * missing file is created empty, a name is found whatever its case, Add appends a record or gives
 * back the existing number, and UpdateIfOwner writes only a record that still carries the named
 * player. They also cover keeping whole records ahead of a trailing piece or a damaged record, the
 * month reset with its hand-over callback, and the error for a file that cannot be opened. The
 * last two tests run kNodes processes through RunNodes on the one file and check afterwards that
 * no record was lost, doubled or mixed with another.
 */
#include "klune/player_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "klune/player_record_test_util.h"
#include "klune/turn_rules.h"
#include "platform/errors.h"
#include "testing/run_nodes.h"
#include "testing/scoped_test_dir.h"

namespace klune {
namespace {

using testing_support::RunNodes;
using testing_support::ScopedTestDir;

// NewPlayerRecord is given the date "MM-05-1994", so the record's PlayMonth is `month` and its
// LastPlayDate is "MM-05-94"; only HiScore is set afterwards.
PlayerRecord MonthPlayer(const std::string& name, const std::string& month = "04",
                         double score = 0) {
  PlayerRecord r = NewPlayerRecord(name, month + "-05-1994");
  r.HiScore = score;
  return r;
}

TEST(PlayerFileTest, MissingFileIsCreatedEmpty) {
  ScopedTestDir dir;
  PlayerFile file;
  EXPECT_EQ(file.RecordCount(), 0);
  // Asking for the count of a missing file leaves an empty KLUNE.USR behind, and record 1 of it is
  // no record.
  EXPECT_TRUE(std::filesystem::exists("KLUNE.USR"));
  EXPECT_FALSE(file.Read(1).has_value());
}

// A pass over the file reads it in blocks of whole records: a player is found wherever the
// blocks divide the file, and a trailing piece of a record is no record.
TEST(PlayerFileTest, OnePassFindsEveryPlayerWhereverTheBlocksEnd) {
  ScopedTestDir dir;
  std::vector<PlayerRecord> records;
  // HiScore k makes every record differ from the others, so a record read from the wrong place
  // cannot pass for the one asked for.
  for (int k = 1; k <= 2600; ++k) records.push_back(MonthPlayer("P" + std::to_string(k), "04", k));
  // Only record 1 carries month "03", so `found.first` is shown to be record 1 whichever record
  // the search stopped at.
  records.front().PlayMonth = "03";
  // "PIECE" is 5 bytes, less than one 52-byte record, so it must not count as record 2601.
  const std::string bytes = UsrBytes(records) + "PIECE";
  ScopedTestDir::Write("KLUNE.USR", bytes);
  PlayerFile file;
  // Besides the first and last record, the numbers lie on both sides of records 1260 and 2520;
  // 1260 records take 1260 x 52 = 65520 bytes.
  for (int k : {1, 2, 1259, 1260, 1261, 2520, 2521, 2600}) {
    SCOPED_TRACE(k);
    // Lower case and trailing blanks still find the record, because names are compared by
    // SamePlayerName.
    PlayerFile::Found found = file.Find("p" + std::to_string(k) + "  ");
    EXPECT_EQ(found.number, k);
    ASSERT_TRUE(found.record.has_value());
    EXPECT_EQ(*found.record, records[static_cast<size_t>(k - 1)]);
    ASSERT_TRUE(found.first.has_value());
    EXPECT_EQ(found.first->PlayMonth, "03");
  }
  // An absent name yields number 0 and no record.
  PlayerFile::Found missing = file.Find("P2601");
  EXPECT_EQ(missing.number, 0);
  EXPECT_FALSE(missing.record.has_value());
  // ReadAll leaves out the trailing piece: exactly the 2600 records written.
  EXPECT_EQ(file.ReadAll(), records);
  // A name already in the file is not appended again: its number comes back and the bytes stay as
  // they were.
  EXPECT_EQ(file.Add(MonthPlayer("P1261")).number, 1261);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), bytes);
  PlayerFile::AddResult added = file.Add(MonthPlayer("NEW"));
  EXPECT_TRUE(added.added);
  // The new record is written at byte 2600 x 52 = 135200, over the piece, so the file ends on a
  // whole record.
  EXPECT_EQ(added.number, 2601);  // over the piece
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes(records) + UsrBytes({MonthPlayer("NEW")}));
}

TEST(PlayerFileTest, FoundWhateverItsCase) {
  ScopedTestDir dir;
  // Only a lower-case file name exists; PlayerFile must use it rather than create a second,
  // upper-case file.
  ScopedTestDir::Write("klune.usr", UsrBytes({MonthPlayer("ANN")}));
  PlayerFile file;
  ASSERT_EQ(file.RecordCount(), 1);
  EXPECT_EQ(file.Read(1)->PlayerName.substr(0, 3), "ANN");
  EXPECT_FALSE(std::filesystem::exists("KLUNE.USR"));
}

TEST(PlayerFileTest, AddAppendsAndFindsExistingPlayer) {
  ScopedTestDir dir;
  PlayerFile file;
  EXPECT_EQ(file.Add(MonthPlayer("ANN")).number, 1);
  PlayerFile::AddResult bob = file.Add(MonthPlayer("BOB"));
  EXPECT_EQ(bob.number, 2);
  EXPECT_TRUE(bob.added);
  // "bob" is the same player as "BOB", so no record is added and the number of the stored one
  // comes back.
  PlayerFile::AddResult again = file.Add(MonthPlayer("bob"));
  EXPECT_EQ(again.number, 2);
  EXPECT_FALSE(again.added);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes({MonthPlayer("ANN"), MonthPlayer("BOB")}));
}

TEST(PlayerFileTest, UpdateOnlyWhenTheRecordStillBelongsToThePlayer) {
  ScopedTestDir dir;
  ScopedTestDir::Write("KLUNE.USR", UsrBytes({MonthPlayer("ANN"), MonthPlayer("BOB")}));
  PlayerFile file;
  EXPECT_TRUE(file.UpdateIfOwner(2, "bob", [](PlayerRecord& r) { r.HiScore = 77; }));
  // Each refused case leaves the bytes unchanged: record 1 belongs to ANN, record 3 lies beyond
  // the end, and record 0 is no record.
  EXPECT_FALSE(file.UpdateIfOwner(1, "BOB", [](PlayerRecord& r) { r.HiScore = 99; }));
  EXPECT_FALSE(file.UpdateIfOwner(3, "BOB", [](PlayerRecord& r) { r.HiScore = 99; }));
  EXPECT_FALSE(file.UpdateIfOwner(0, "BOB", [](PlayerRecord& r) { r.HiScore = 99; }));
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
            UsrBytes({MonthPlayer("ANN"), MonthPlayer("BOB", "04", 77)}));
}

TEST(PlayerFileTest, TruncatedFileKeepsItsWholeRecords) {
  ScopedTestDir dir;
  std::string whole = UsrBytes({MonthPlayer("ANN", "04", 5), MonthPlayer("BOB", "04", 6)});
  // 12 bytes of tail, less than a record, so the count stays 2.
  ScopedTestDir::Write("KLUNE.USR", whole + "GARBAGE-TAIL");
  PlayerFile file;
  EXPECT_EQ(file.RecordCount(), 2);
  ASSERT_EQ(file.ReadAll().size(), 2u);
  // The new record takes the place of the piece, so every record stays aligned.
  EXPECT_EQ(file.Add(MonthPlayer("CAT")).number, 3);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), whole + EncodePlayerRecord(MonthPlayer("CAT")));
}

TEST(PlayerFileTest, DamagedRecordsReadWithoutHarmToOthers) {
  ScopedTestDir dir;
  // 52 bytes of 0xFF. Its HiScore bytes read as a NaN double, which the test checks below.
  std::string junk(kPlayerRecordSize, '\xFF');
  std::string good = EncodePlayerRecord(MonthPlayer("BOB", "04", 12));
  ScopedTestDir::Write("KLUNE.USR", junk + good);
  PlayerFile file;
  std::vector<PlayerRecord> all = file.ReadAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(std::isnan(all[0].HiScore));
  // Updating record 2 must rewrite only its own 52 bytes; the damaged record 1 is written back
  // byte for byte as it was.
  EXPECT_TRUE(file.UpdateIfOwner(2, "BOB", [](PlayerRecord& r) { r.TurnsToday = 3; }));
  PlayerRecord bob = MonthPlayer("BOB", "04", 12);
  bob.TurnsToday = 3;
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), junk + EncodePlayerRecord(bob));
}

TEST(PlayerFileTest, ResetOnlyWhenRecordOneIsOfAnotherMonth) {
  ScopedTestDir dir;
  PlayerFile file;
  std::vector<PlayerRecord> old;
  // Records what the reset hands on, and checks at that moment that the file still holds all of
  // them.
  auto keep = [&old](const std::vector<PlayerRecord>& records) {
    // Handed on before anything is emptied.
    EXPECT_EQ(std::filesystem::file_size("KLUNE.USR"), records.size() * kPlayerRecordSize);
    old = records;
  };
  EXPECT_FALSE(file.ResetForNewMonth("05", keep));  // empty file: nothing to do
  ScopedTestDir::Write("KLUNE.USR",
                       UsrBytes({MonthPlayer("ANN", "04", 9), MonthPlayer("BOB", "04", 3)}));
  // Record 1 is already of month "04", so nothing is reset and the callback is never called.
  EXPECT_FALSE(file.ResetForNewMonth("04", keep));
  EXPECT_TRUE(old.empty());
  // For "05" the callback gets both old records, and the file is then emptied to 0 bytes.
  ASSERT_TRUE(file.ResetForNewMonth("05", keep));
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].HiScore, 9);
  EXPECT_EQ(std::filesystem::file_size("KLUNE.USR"), 0u);
  // A second node that saw the old month too finds the reset done and wipes nothing.
  file.Add(MonthPlayer("CAT", "05"));
  old.clear();
  EXPECT_FALSE(file.ResetForNewMonth("05", keep));
  EXPECT_TRUE(old.empty());
  EXPECT_EQ(file.RecordCount(), 1);
}

TEST(PlayerFileTest, FailedHandOverLeavesTheOldMonthWhole) {
  ScopedTestDir dir;
  std::string bytes = UsrBytes({MonthPlayer("ANN", "04", 9), MonthPlayer("BOB", "04", 3)});
  ScopedTestDir::Write("KLUNE.USR", bytes);
  PlayerFile file;
  // The hand-over throws, and the exception reaches the caller of ResetForNewMonth.
  EXPECT_THROW(file.ResetForNewMonth("05",
                                     [](const std::vector<PlayerRecord>&) {
                                       throw platform::RuntimeError(61, 1, "disk full");
                                     }),
               platform::RuntimeError);
  // No byte of the old month is lost when the hand-over fails.
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), bytes);
  // The lock went with the failed attempt: the next one does the reset.
  EXPECT_TRUE(file.ResetForNewMonth("05"));
  EXPECT_EQ(file.RecordCount(), 0);
}

TEST(PlayerFileTest, UnopenableFileIsARunTimeError) {
  ScopedTestDir dir;
  // A directory of that name makes the file impossible to open as a file.
  std::filesystem::create_directory("KLUNE.USR");
  PlayerFile file;
  try {
    (void)file.RecordCount();
    FAIL() << "no error";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), 75);  // a directory where the file should be: path/file access error
  }
}

// ---- several nodes at once: real processes on one file ------------------------------------

constexpr int kNodes = 8;
// Each node adds 40 players, so the file must end with 8 x 40 = 320 records, 16640 bytes.
constexpr int kPlayersPerNode = 40;
constexpr int kUpdatesPerPlayer = 5;

// One distinct name per node and player, e.g. node 3, j 7 gives "NODE 3 PLAYER 7".
std::string NodePlayer(int node, int j) {
  return "NODE " + std::to_string(node) + " PLAYER " + std::to_string(j);
}

TEST(PlayerFileConcurrencyTest, SimultaneousAddsAndUpdatesLoseNothing) {
  ScopedTestDir dir;
  // All nodes start on one empty file.
  ScopedTestDir::Write("KLUNE.USR", "");
  bool ok = RunNodes(kNodes, [](int node) {
    PlayerFile file;
    std::vector<int> numbers;
    for (int j = 0; j < kPlayersPerNode; ++j) {
      PlayerFile::AddResult r = file.Add(MonthPlayer(NodePlayer(node, j)));
      // Every name is new, so any add that is not added means the nodes got in each other's way.
      if (!r.added) return false;
      numbers.push_back(r.number);
      // Updates of this node's earlier players run between other nodes' adds.
      for (int back = 0; back <= j; back += 7) {
        int k = numbers[static_cast<size_t>(j - back)];
        if (!file.UpdateIfOwner(k, NodePlayer(node, j - back),
                                [](PlayerRecord& p) { p.HiScore += 1; }))
          return false;
      }
    }
    for (int u = 0; u < kUpdatesPerPlayer; ++u) {
      for (int j = 0; j < kPlayersPerNode; ++j) {
        if (!file.UpdateIfOwner(numbers[static_cast<size_t>(j)], NodePlayer(node, j),
                                [](PlayerRecord& p) { p.TurnsToday += 1; }))
          return false;
      }
    }
    return true;
  });
  ASSERT_TRUE(ok);
  std::string bytes = ScopedTestDir::Read("KLUNE.USR");
  // Exactly 320 whole records: none lost, none doubled, and no piece left.
  ASSERT_EQ(bytes.size(), kNodes * kPlayersPerNode * kPlayerRecordSize);
  std::map<std::string, PlayerRecord> seen;
  PlayerFile file;
  for (const PlayerRecord& r : file.ReadAll()) {
    // Trailing blanks are cut so the key matches NodePlayer's text.
    std::string name = r.PlayerName.substr(0, r.PlayerName.find_last_not_of(' ') + 1);
    EXPECT_TRUE(seen.emplace(name, r).second) << "twice: " << name;
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kNodes * kPlayersPerNode));
  for (int node = 0; node < kNodes; ++node) {
    for (int j = 0; j < kPlayersPerNode; ++j) {
      SCOPED_TRACE(NodePlayer(node, j));
      auto it = seen.find(NodePlayer(node, j));
      ASSERT_NE(it, seen.end());
      // Whole records: every field is what this node wrote, nothing of another record.
      double updates = 0;
      // Player j gets +1 at every later step whose distance from j is a multiple of 7: j = 0 gets
      // 0, 7, ..., 35, six updates; j = 35 gets only step 35, one update.
      for (int later = j; later < kPlayersPerNode; ++later) updates += (later - j) % 7 == 0;
      EXPECT_EQ(it->second.HiScore, updates);
      // NewPlayerRecord starts TurnsToday at 1, plus one per round of the 5 update rounds: 6.
      EXPECT_EQ(it->second.TurnsToday, 1 + kUpdatesPerPlayer);
      EXPECT_EQ(it->second.PlayMonth, "04");
      EXPECT_EQ(it->second.LastPlayDate, "04-05-94");
      EXPECT_EQ(it->second.MonthPlays, 1);
    }
  }
}

// All 60 old records are of month "04", and each node enters in month "05".
TEST(PlayerFileConcurrencyTest, MonthResetLosesNoRecordWrittenAfterIt) {
  ScopedTestDir dir;
  std::vector<PlayerRecord> old_month;
  for (int i = 0; i < 60; ++i)
    old_month.push_back(MonthPlayer("OLD " + std::to_string(i), "04", i));
  ScopedTestDir::Write("KLUNE.USR", UsrBytes(old_month));
  // Each node whose reset call returns true adds a line here, so the line count is the number of
  // resets done.
  ScopedTestDir::Write("RESETS", "");
  bool ok = RunNodes(kNodes, [](int node) {
    PlayerFile file;
    // This node's caller was found in the old month's file before the reset.
    int stale_number = node * 7 + 1;
    std::string stale_name = "OLD " + std::to_string(node * 7);
    std::vector<int> numbers;
    for (int j = 0; j < kPlayersPerNode; ++j) {
      // What FindPlayer does at every entry: record 1 of another month starts the reset.
      std::optional<PlayerRecord> first = file.Read(1);
      if (first && first->PlayMonth != "05") {
        if (file.ResetForNewMonth("05")) {
          std::ofstream("RESETS", std::ios::app) << node << "\n";
        }
      }
      PlayerFile::AddResult r = file.Add(MonthPlayer(NodePlayer(node, j), "05"));
      if (!r.added) return false;
      numbers.push_back(r.number);
      // The node of the old month writes its record by its old number: refused once the
      // number belongs to somebody else.
      (void)file.UpdateIfOwner(stale_number, stale_name,
                               [](PlayerRecord& p) { p.TurnsToday = 999; });
      if (!file.UpdateIfOwner(r.number, NodePlayer(node, j),
                              [](PlayerRecord& p) { p.HiScore = 42; }))
        return false;
    }
    return true;
  });
  ASSERT_TRUE(ok);
  std::string resets = ScopedTestDir::Read("RESETS");
  // Of all the nodes that saw the old month's record 1, only one does the reset.
  EXPECT_EQ(std::count(resets.begin(), resets.end(), '\n'), 1) << "resets by nodes: " << resets;
  PlayerFile file;
  std::vector<PlayerRecord> all = file.ReadAll();
  // Only the new month's 320 records remain: nothing of the 60 old ones and no new record wiped.
  ASSERT_EQ(all.size(), static_cast<size_t>(kNodes * kPlayersPerNode));
  std::set<std::string> names;
  for (const PlayerRecord& r : all) {
    names.insert(r.PlayerName);
    EXPECT_EQ(r.PlayMonth, "05");
    EXPECT_EQ(r.HiScore, 42);
    // Still 1: no stale update with TurnsToday 999 landed on a record of the new month.
    EXPECT_EQ(r.TurnsToday, 1);
  }
  EXPECT_EQ(names.size(), all.size());
}

}  // namespace
}  // namespace klune
