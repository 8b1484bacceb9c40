/*
 * Tests the bounded standings table: filling it up to a capacity, evicting the lowest entry once
 * full, sorting highest first with ties kept in order, and exact and upper-case lookups that
 * ignore trailing blanks. It also tests converting between entries and score records. The helpers
 * build entries with fixed-width fields and list the names in table order, so each test can check
 * the whole table as one string.
 */
#include "scorlink/standings_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scorlink/text_lines.h"

namespace scorlink {
namespace {

// Fits the BBS to 35 bytes and the name to 25, as stored fields are. Date, status and stem are
// fixed, so only name, points and BBS vary between tests.
StandingsEntry Entry(const std::string& name, double points, const std::string& bbs = "B") {
  return StandingsEntry{scoreboard::FitText(bbs, 35),
                        scoreboard::FitText(name, 25),
                        points,
                        "03-02",
                        " ",
                        "KLUNE0  "};
}

// Names in table order with trailing blanks dropped, each followed by one space, e.g. "B E A C F D
// ".
std::string Names(const StandingsTable& table) {
  std::string out;
  for (const StandingsEntry& e : table.Entries())
    out += scoreboard::TrimTrailingBlanks(e.Name) + " ";
  return out;
}

TEST(StandingsTableTest, SortIsStableHighestFirst) {
  StandingsTable table(10);
  for (auto [name, points] : std::vector<std::pair<std::string, double>>{
           {"A", 5}, {"B", 9}, {"C", 5}, {"D", -1}, {"E", 9}, {"F", 5}}) {
    EXPECT_FALSE(table.Append(Entry(name, points)).has_value());
  }
  table.SortByPoints();
  // Ties keep their append order: the 9s stay B then E, and the 5s stay A, C, F. After the sort A
  // sits at index 2, and the lookup on the next line must follow it there.
  EXPECT_EQ(Names(table), "B E A C F D ");
  EXPECT_EQ(table.FindExact("A", "B"), 2u);
}

TEST(StandingsTableTest, LookupsIgnoreTrailingBlanksAndReturnTheFirst) {
  StandingsTable table(10);
  (void)table.Append(Entry("ann", 1, "bbs"));
  (void)table.Append(Entry("ANN", 2, "BBS"));
  (void)table.Append(Entry("ANN", 3, "BBS"));
  // "ann"/"bbs" and "ANN"/"BBS" are different keys for exact lookups. Of the two "ANN"/"BBS" rows,
  // the first one (index 1) is returned, and "BBS   " still matches because trailing blanks are
  // ignored.
  EXPECT_EQ(table.FindExact("ANN", "BBS   "), 1u);
  EXPECT_EQ(table.FindExact("ann", "bbs"), 0u);
  // The upper-case lookup folds case on both sides, so "Ann  "/"Bbs" finds row 0 first, although
  // rows 1 and 2 match as well.
  EXPECT_EQ(table.FindUpper("Ann  ", "Bbs"), 0u);
  EXPECT_FALSE(table.FindExact("ANN", "OTHER").has_value());
}

TEST(StandingsTableTest, FullTableKeepsTheBestScores) {
  StandingsTable table(3);
  (void)table.Append(Entry("A", 5));
  (void)table.Append(Entry("B", 1));
  (void)table.Append(Entry("C", 1));
  // The table is full and its lowest score is 1, so an equal score is refused and handed back
  // unchanged.
  auto out = table.Append(Entry("D", 1));  // no better than the lowest
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(out->Name), "D");
  // 7 beats the lowest score. Of the two 1s, C (the later one) is evicted, and E takes C's slot at
  // index 2 rather than going to the end.
  out = table.Append(Entry("E", 7));  // the last of the lowest gives way
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(out->Name), "C");
  EXPECT_EQ(Names(table), "A B E ");
  EXPECT_EQ(table.FindExact("E", "B"), 2u);
  EXPECT_FALSE(table.FindExact("C", "B").has_value());
  EXPECT_EQ(table.Size(), 3u);
}

// Each case gives a capacity, the points already held, an incoming score and whether it should get
// in. A capacity of 0 admits nothing, spare room admits any score (even -1), and a full table
// admits only a score strictly above its lowest: with 3 and 4 held, 3 is refused and 3.5 admitted.
TEST(StandingsTableTest, AdmitsAgreesWithAppend) {
  struct Case {
    size_t capacity;
    std::vector<double> held;
    double incoming;
    bool admitted;
  } cases[] = {
      {0, {}, 5, false},        {2, {}, -1, true},          {2, {3}, 0, true},
      {2, {3, 4}, 3, false},    {2, {3, 4}, 3.5, true},     {2, {3, 4}, -7, false},
      {3, {1, 1, 9}, 1, false}, {3, {1, 1, 9}, 1.25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.capacity << " " << c.held.size() << " " << c.incoming);
    StandingsTable table(c.capacity);
    for (double p : c.held) ASSERT_FALSE(table.Append(Entry("P" + std::to_string(p), p)));
    EXPECT_EQ(table.Admits(c.incoming), c.admitted);
    std::optional<StandingsEntry> out = table.Append(Entry("NEW", c.incoming));
    // The new entry counts as admitted unless Append hands back that very entry; evicting some
    // other entry still counts as admitted.
    bool left_out_new = out.has_value() && scoreboard::TrimTrailingBlanks(out->Name) == "NEW";
    EXPECT_EQ(!left_out_new, c.admitted);
  }
}

TEST(StandingsTableTest, EntryFromViewKeepsFullWidths) {
  // An entry read from a raw record view and one from a fully decoded record must agree field by
  // field, and the BBS must keep its full 35-byte width.
  scoreboard::ScoreRecord r = RecordFromEntry(Entry("ANN", 3, "THE BBS"));
  scoreboard::RecordBytes bytes = scoreboard::EncodeRecord(r);
  std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  StandingsEntry e = EntryFromView(scoreboard::ViewRecord(raw));
  StandingsEntry d = EntryFromRecord(scoreboard::DecodeRecord(bytes));
  EXPECT_EQ(e.Bbs, d.Bbs);
  EXPECT_EQ(e.Name, d.Name);
  EXPECT_EQ(e.Points, 3);
  EXPECT_EQ(e.Date, d.Date);
  EXPECT_EQ(e.Status, d.Status);
  EXPECT_EQ(e.Stem, d.Stem);
  EXPECT_EQ(e.Bbs.size(), 35u);
}

TEST(StandingsTableTest, EvictingTheFirstOfDuplicatesFindsTheNext) {
  StandingsTable table(3);
  (void)table.Append(Entry("ANN", 1));
  (void)table.Append(Entry("BOB", 9));
  (void)table.Append(Entry("ANN", 5));
  // Evicting the lowest entry (ANN with 1, at index 0) puts CID in index 0. Both lookups for ANN
  // must then reach the other ANN at index 2.
  auto out = table.Append(Entry("CID", 7));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->Points, 1);
  EXPECT_EQ(Names(table), "CID BOB ANN ");
  EXPECT_EQ(table.FindExact("ANN", "B"), 2u);
  EXPECT_EQ(table.FindUpper("ann", "b"), 2u);
  // Lowering that ANN to 0.5 with a new date makes it the next one evicted. The returned entry
  // carries the updated date, and DAN takes its index.
  table.Update(2, 0.5, "03-09", "B");  // now the lowest
  out = table.Append(Entry("DAN", 2));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->Date, "03-09");
  EXPECT_FALSE(table.FindExact("ANN", "B").has_value());
  EXPECT_EQ(table.FindExact("DAN", "B"), 2u);
}

// Trailing blanks of every length at every offset, against a byte-by-byte count, so that
// fields read eight bytes at a time lose exactly their blanks.
TEST(StandingsTableTest, WithoutTrailingBlanksKeepsEveryOtherByte) {
  for (size_t body = 0; body <= 20; ++body) {
    for (size_t blanks = 0; blanks <= 20; ++blanks) {
      std::string text;
      // Every third byte of the body is a blank, so blanks inside the text must survive.
      for (size_t i = 0; i < body; ++i) text += i % 3 == 1 ? ' ' : static_cast<char>('A' + i);
      // The body ends in a byte above 0x7f, never in a blank, so only the appended blanks should
      // go.
      if (body > 0) text.back() = '\xff';
      text.append(blanks, ' ');
      SCOPED_TRACE(::testing::Message() << body << " + " << blanks);
      EXPECT_EQ(WithoutTrailingBlanks(text), std::string_view(text).substr(0, body));
    }
  }
  // A field that is all blanks trims to nothing.
  EXPECT_EQ(WithoutTrailingBlanks(std::string(35, ' ')), "");
}

// The upper-case index folds the letters a to z and nothing else, wherever in the name or the
// BBS the byte stands: a byte that is not one of those letters matches only itself.
TEST(StandingsTableTest, UpperLookupsFoldOnlyTheLettersAToZ) {
  auto upper = [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  };
  for (int value = 1; value < 256; ++value) {
    const unsigned char c = static_cast<unsigned char>(value);
    if (c == ' ') continue;
    // The offsets sit before, at and after the eighth byte, wherever the comparison starts a new
    // eight-byte step.
    for (size_t at : {0u, 5u, 7u, 8u, 12u, 18u}) {
      std::string name = "PLAYER NAMED SOMEBODY";
      std::string bbs = "THE BULLETIN BOARD SYSTEM";
      name[at] = static_cast<char>(c);
      bbs[at] = static_cast<char>(c);
      StandingsTable table(4);
      ASSERT_FALSE(table.Append(Entry(name, 1, bbs)).has_value());
      SCOPED_TRACE(::testing::Message() << "byte " << value << " at " << at);
      std::string name_up = name, bbs_up = bbs;
      name_up[at] = upper(c);
      bbs_up[at] = upper(c);
      EXPECT_EQ(table.FindUpper(name_up, bbs_up), 0u);
      EXPECT_EQ(table.FindExact(name, bbs), 0u);
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      std::string name_other = name, bbs_other = bbs;
      // Flipping 0x20 swaps the case of a letter. For any other byte it gives a different byte,
      // which the upper-case lookup must not fold back.
      name_other[at] = static_cast<char>(c ^ 0x20);
      bbs_other[at] = static_cast<char>(c ^ 0x20);
      EXPECT_EQ(table.FindUpper(name_other, bbs).has_value(), letter);
      EXPECT_EQ(table.FindUpper(name, bbs_other).has_value(), letter);
      EXPECT_EQ(table.FindExact(name_other, bbs).has_value(), false);
    }
  }
}

// Many keys through a small table: every entry left out or kept is found exactly when it is
// in the table, as the slots of evicted keys are taken and freed again.
TEST(StandingsTableTest, LookupsFollowEvictionsOverManyKeys) {
  StandingsTable table(50);
  std::vector<std::pair<std::string, double>> held;
  for (int i = 0; i < 2000; ++i) {
    // Name, points and BBS are all derived from i, so the second loop can rebuild every key that
    // was ever offered.
    const std::string name = "P" + std::to_string(i * 7919 % 2003);
    const double points = (i * 104729) % 1000;
    std::optional<StandingsEntry> out =
        table.Append(Entry(name, points, "BBS " + std::to_string(i % 3)));
    (void)out;
  }
  ASSERT_EQ(table.Size(), 50u);
  for (size_t i = 0; i < table.Size(); ++i) {
    const StandingsEntry& e = table.At(i);
    EXPECT_EQ(table.FindExact(e.Name, e.Bbs), i);
    EXPECT_EQ(table.FindUpper(e.Name, e.Bbs), i);
  }
  size_t found = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "P" + std::to_string(i * 7919 % 2003);
    if (table.FindExact(name, "BBS " + std::to_string(i % 3)).has_value()) ++found;
  }
  // Exactly the 50 keys still held are found; no evicted key is found.
  EXPECT_EQ(found, 50u);
}

TEST(StandingsTableTest, RecordRoundTrip) {
  StandingsEntry e = Entry("ANN", 12);
  // A record made from an entry pads its filler with 49 blanks and leaves extra value 3 at zero.
  // Name, BBS, points and stem survive encoding and decoding.
  scoreboard::ScoreRecord r = RecordFromEntry(e);
  EXPECT_EQ(r.Filler, std::string(49, ' '));
  EXPECT_EQ(r.ExtraValues[3], 0);
  StandingsEntry back = EntryFromRecord(scoreboard::DecodeRecord(scoreboard::EncodeRecord(r)));
  EXPECT_EQ(back.Name, e.Name);
  EXPECT_EQ(back.Bbs, e.Bbs);
  EXPECT_EQ(back.Points, 12);
  EXPECT_EQ(back.Stem, e.Stem);
}

}  // namespace
}  // namespace scorlink
