/*
 * Tests the score file's byte layout, its whole-file parse and format, the file operations and the
 * block reader. The pure tests build records in memory and check each field's offset, width and
 * padding, and that decode followed by encode keeps every byte. The I/O tests run in a fresh
 * folder per test and show three things: names resolve whatever their letter case, in-place writes
 * leave every other byte alone, and a rewrite leaves no scratch file behind. The reader tests fix
 * the record count when the file is opened and refuse links, folders and FIFOs.
 */
#include "scoreboard/score_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace scoreboard {
namespace {

namespace fs = std::filesystem;

// Copies `width` bytes from `offset` into a string, so that a field holding zero bytes or blanks
// can be compared with an expected literal.
std::string Slice(const RecordBytes& bytes, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, width);
}

// The eight bytes EncodeDouble writes, as a string for comparing with the slices Slice takes.
std::string LittleEndian(double value) {
  uint8_t out[8];
  EncodeDouble(value, out);
  return std::string(reinterpret_cast<const char*>(out), 8);
}

// Little-endian means the most significant byte of the IEEE pattern comes last in each string; the
// decode check reads that same order back.
TEST(ScoreFileTest, DoubleIsLittleEndianIeee) {
  EXPECT_EQ(LittleEndian(1.0), std::string("\0\0\0\0\0\0\xf0\x3f", 8));
  EXPECT_EQ(LittleEndian(-2.0), std::string("\0\0\0\0\0\0\0\xc0", 8));
  EXPECT_EQ(LittleEndian(1234.0), std::string("\0\0\0\0\0\x48\x93\x40", 8));
  uint8_t bytes[8] = {0, 0, 0, 0, 0, 0x48, 0x93, 0x40};
  EXPECT_EQ(DecodeDouble(bytes), 1234.0);
}

// Every settable header field is filled. The unused fields are left as NewScoreHeader() gives
// them, so the cases also show they encode as zero bytes and that Reserved encodes as a blank.
TEST(ScoreFileTest, HeaderFieldsSitAtTheirOffsets) {
  ScoreHeader h = NewScoreHeader();
  h.SettingA = "10";
  h.DoorText1 = "ABCDEFGHIJKLMNOP";  // cut to 10
  h.DoorText2 = "Q";
  h.SettingC = "N";
  h.WinnerMonth = "02";
  h.WinnerName = "JOHN SMITH";
  h.SettingB = "Y";
  h.WinnerScore = 1234;
  h.HeaderDoorName = "KLUNE";
  h.WinnerBbs = "THE BBS";
  h.DoorText3 = "7";
  h.ExtraValues[0] = 1;
  // Only the first and last extra values are set, so the thirteen between stay zero; with 8 bytes
  // each the last one starts at 131 + 14 * 8 = 243.
  h.ExtraValues[14] = -2;
  RecordBytes b = EncodeHeader(h);
  struct Case {
    size_t offset, width;
    std::string bytes;
  } cases[] = {
      {0, 5, "10   "},
      {5, 5, std::string(5, '\0')},
      {10, 10, "ABCDEFGHIJ"},
      {20, 1, "Q"},
      {21, 1, "N"},
      {22, 2, "02"},
      {24, 25, "JOHN SMITH               "},
      {49, 10, std::string(10, '\0')},
      {59, 1, "Y"},
      {60, 8, LittleEndian(1234)},
      {68, 8, "KLUNE   "},
      {76, 35, "THE BBS" + std::string(28, ' ')},
      {111, 1, " "},
      {112, 3, "7  "},
      {115, 16, std::string(16, '\0')},
      {131, 8, LittleEndian(1)},
      {139, 8 * 13, std::string(8 * 13, '\0')},
      {243, 8, LittleEndian(-2)},
  };
  // SCOPED_TRACE reports the offset of any field whose bytes differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(Slice(b, c.offset, c.width), c.bytes);
  }
}

// The name of more than 25 characters is cut to 25, and the date "03-02-26" to its first 5
// characters. The default blank EntryStatus and 49-blank Filler give 50 blanks from offset 81.
TEST(ScoreFileTest, RecordFieldsSitAtTheirOffsets) {
  ScoreRecord r;
  r.EntryBbs = "THE BBS";
  r.EntryName = "A VERY LONG PLAYER NAME THAT IS CUT";
  r.EntryScore = 1234;
  r.EntryStem = "KLUNE0";
  r.EntryDate = "03-02-26";
  RecordBytes b = EncodeRecord(r);
  EXPECT_EQ(Slice(b, 0, 35), "THE BBS" + std::string(28, ' '));
  EXPECT_EQ(Slice(b, 35, 25), "A VERY LONG PLAYER NAME T");
  EXPECT_EQ(Slice(b, 60, 8), LittleEndian(1234));
  EXPECT_EQ(Slice(b, 68, 8), "KLUNE0  ");
  EXPECT_EQ(Slice(b, 76, 5), "03-02");
  EXPECT_EQ(Slice(b, 81, 50), std::string(50, ' '));
  EXPECT_EQ(Slice(b, 131, 120), std::string(120, '\0'));
}

// A view of the raw bytes and a full decode must agree field by field; texts keep their full width
// in both.
TEST(ScoreFileTest, ViewSeesTheDecodedFieldsInPlace) {
  ScoreRecord r;
  r.EntryBbs = "THE BBS";
  r.EntryName = "ANN";
  r.EntryScore = -12.5;
  r.EntryStem = "KLUNE0";
  r.EntryDate = "03-02";
  r.EntryStatus = "*";
  RecordBytes b = EncodeRecord(r);
  std::string bytes(reinterpret_cast<const char*>(b.data()), b.size());
  ScoreRecordView v = ViewRecord(bytes);
  ScoreRecord d = DecodeRecord(b);
  EXPECT_EQ(v.EntryBbs, d.EntryBbs);
  EXPECT_EQ(v.EntryName, "ANN" + std::string(22, ' '));
  EXPECT_EQ(v.EntryScore, -12.5);
  EXPECT_EQ(v.EntryStem, "KLUNE0  ");
  EXPECT_EQ(v.EntryDate, "03-02");
  EXPECT_EQ(v.EntryStatus, "*");
  EXPECT_EQ(v.EntryName.data(), bytes.data() + 35);  // a view, not a copy
  // These views point into d's strings, so d must outlive of_decoded.
  ScoreRecordView of_decoded = ViewRecord(d);
  EXPECT_EQ(of_decoded.EntryBbs, v.EntryBbs);
  EXPECT_EQ(of_decoded.EntryDate, v.EntryDate);
}

// A fixed seed makes the random records the same on every run. Arbitrary bytes, non-blank padding
// and unused fields included, must come back unchanged, which holds only because decoding keeps
// each text at full width.
TEST(ScoreFileTest, DecodeThenEncodeKeepsEveryByte) {
  std::mt19937 gen(7);
  for (int round = 0; round < 20; ++round) {
    RecordBytes raw;
    for (uint8_t& byte : raw) byte = static_cast<uint8_t>(gen());
    SCOPED_TRACE(round);
    EXPECT_EQ(EncodeHeader(DecodeHeader(raw)), raw);
    EXPECT_EQ(EncodeRecord(DecodeRecord(raw)), raw);
  }
}

// A decoded text keeps its blanks; only TrimTrailingBlanks drops them, and a text of blanks alone
// trims to an empty string.
TEST(ScoreFileTest, DecodedTextsKeepTrailingBlanks) {
  ScoreRecord r;
  r.EntryName = "BOB";
  ScoreRecord back = DecodeRecord(EncodeRecord(r));
  EXPECT_EQ(back.EntryName, "BOB" + std::string(22, ' '));
  EXPECT_EQ(TrimTrailingBlanks(back.EntryName), "BOB");
  EXPECT_EQ(TrimTrailingBlanks("   "), "");
}

// Whole records are size / 251 rounded down: 501 is one byte short of two records, so it counts 1;
// 600 counts 2 with 98 bytes left over.
TEST(ScoreFileTest, RecordCountIgnoresTrailingBytes) {
  struct Case {
    uint64_t size;
    size_t count;
  } cases[] = {{0, 0}, {250, 0}, {251, 1}, {501, 1}, {502, 2}, {600, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(RecordCount(c.size), c.count);
  }
}

// A 250-byte input is too short for a header, so ParseScoreFile returns nothing. ReadScoreFile
// instead yields a new header for a short file (see the short-file test below).
TEST(ScoreFileTest, ParsesHeaderOnlyAndOneRecordWithTrailingBytes) {
  EXPECT_FALSE(ParseScoreFile(std::string(250, 'x')).has_value());
  ScoreFileContents contents{NewScoreHeader(), {}};
  std::string header_only = FormatScoreFile(contents);
  ASSERT_EQ(header_only.size(), 251u);
  auto parsed = ParseScoreFile(header_only);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->Records.empty());
  EXPECT_EQ(parsed->Header.WinnerName, "No Prior Month High Score");
  EXPECT_EQ(parsed->Header.WinnerMonth, "00");

  ScoreRecord r;
  r.EntryName = "ANN";
  r.EntryScore = 5;
  contents.Records.push_back(r);
  // 502 bytes of header and one record plus 98 stray bytes make 600; the stray bytes form no
  // record and are ignored.
  std::string bytes = FormatScoreFile(contents) + std::string(98, 'z');
  ASSERT_EQ(bytes.size(), 600u);
  parsed = ParseScoreFile(bytes);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->Records.size(), 1u);
  EXPECT_EQ(parsed->Records[0].EntryScore, 5);
}

// Each test gets its own folder from mkdtemp, and TearDown removes it with everything in it.
class ScoreFileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/score_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const std::string& name) { return testing_support::ReadFile(dir_ / name); }
  void Write(const std::string& name, const std::string& bytes) {
    testing_support::WriteFile(dir_ / name, bytes);
  }
  fs::path dir_;
};

// Called more than once per test; each call builds equal contents, so two calls format to the same
// bytes.
ScoreFileContents TwoPlayers() {
  ScoreFileContents c{NewScoreHeader(), {}};
  for (const char* name : {"ANN", "BOB"}) {
    ScoreRecord r;
    r.EntryBbs = "THE BBS";
    r.EntryName = name;
    r.EntryScore = name[0] == 'A' ? 10 : 20;
    r.EntryStem = "KLUNE0";
    r.EntryDate = "03-02";
    c.Records.push_back(r);
  }
  return c;
}

TEST_F(ScoreFileIoTest, MissingFileReadsAsNothing) {
  EXPECT_FALSE(ReadScoreFile(dir_, "KLUNE.ISC").has_value());
}

TEST_F(ScoreFileIoTest, RewriteReplacesTheWholeFileAndFindsAnyCase) {
  // A 2000-byte file under the lower-case name; the rewrite, asked for by the upper-case name,
  // must find it and leave only the shorter new contents.
  Write("klune.isc", std::string(2000, 'x'));
  RewriteScoreFile(dir_, "KLUNE.ISC", TwoPlayers());
  EXPECT_EQ(Read("klune.isc"), FormatScoreFile(TwoPlayers()));
  EXPECT_FALSE(fs::exists(dir_ / "KLUNE.ISC"));  // the name on disk is kept
  auto back = ReadScoreFile(dir_, "KLUNE.ISC");
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->Records.size(), 2u);
  EXPECT_EQ(TrimTrailingBlanks(back->Records[1].EntryName), "BOB");
  // One entry in the folder: the rewrite's scratch file is gone after it finishes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// With no file to match, the name is created exactly as given: header and two records, 3 * 251
// bytes.
TEST_F(ScoreFileIoTest, RewriteCreatesTheNameAsWritten) {
  RewriteScoreFile(dir_, "KLUNE0.001", TwoPlayers());
  EXPECT_EQ(Read("KLUNE0.001").size(), 3 * kScoreRecordSize);
}

// Record 2 is the first ScoreRecord, bytes 251 to 501; the header, the second player and the four
// stray "tail" bytes must stay as they were.
TEST_F(ScoreFileIoTest, InPlaceUpdateTouchesOnlyItsRecord) {
  std::string before = FormatScoreFile(TwoPlayers()) + "tail";
  Write("KLUNE.ISC", before);
  ScoreRecord r = TwoPlayers().Records[0];
  r.EntryScore = 99;
  WriteScoreRecordAt(dir_, "klune.isc", 2, EncodeRecord(r));
  std::string after = Read("KLUNE.ISC");
  RecordBytes rec = EncodeRecord(r);
  std::string expected = before;
  expected.replace(251, 251, reinterpret_cast<const char*>(rec.data()), 251);
  EXPECT_EQ(after, expected);
}

// The file holds records 1 to 3, so index 4 is one past the last and the write appends.
TEST_F(ScoreFileIoTest, WritingOnePastTheEndAppends) {
  ScoreFileContents c = TwoPlayers();
  Write("KLUNE.ISC", FormatScoreFile(c));
  ScoreRecord r = c.Records[0];
  r.EntryName = "CID";
  WriteScoreRecordAt(dir_, "KLUNE.ISC", 4, EncodeRecord(r));
  c.Records.push_back(r);
  EXPECT_EQ(Read("KLUNE.ISC"), FormatScoreFile(c));
}

TEST_F(ScoreFileIoTest, CreateIfMissingWritesTheNewHeaderOnce) {
  CreateScoreFileIfMissing(dir_, "KLUNE.ISC");
  RecordBytes header = EncodeHeader(NewScoreHeader());
  EXPECT_EQ(Read("KLUNE.ISC"), std::string(header.begin(), header.end()));
  // Offset 22 holds the "00" month and, right after it, the 25-byte prior-winner name, which fills
  // its field exactly.
  EXPECT_EQ(Slice(header, 22, 27), "00No Prior Month High Score");
  EXPECT_EQ(Slice(header, 76, 35), std::string(35, ' '));
  Write("KLUNE.ISC", FormatScoreFile(TwoPlayers()));
  // The second call, by the lower-case name, finds the existing file and must leave its contents
  // alone.
  CreateScoreFileIfMissing(dir_, "klune.isc");
  EXPECT_EQ(Read("KLUNE.ISC"), FormatScoreFile(TwoPlayers()));
}

// Five bytes cannot hold a header, yet ReadScoreFile still returns contents: a new header with no
// winner ("00") and no records.
TEST_F(ScoreFileIoTest, ShortFileReadsAsNewHeaderWithoutRecords) {
  Write("KLUNE.ISC", "short");
  auto c = ReadScoreFile(dir_, "KLUNE.ISC");
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(c->Records.empty());
  EXPECT_EQ(c->Header.WinnerMonth, "00");
}

// The record reader: whole records only, the count fixed when the file is opened, and
// nothing but a regular file reached by its own name.
TEST(ScoreFileReaderTest, ReadsWholeRecordsOfARegularFileOnly) {
  // 600 bytes are two whole records and 98 leftover bytes; the 'b' at offset 251 marks where the
  // second record starts.
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "KLUNE0.001";
  std::string bytes(600, 'a');
  bytes[251] = 'b';
  std::ofstream(path, std::ios::binary) << bytes;
  ScoreFileReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(reader.RecordCount(), 2u);
  // Bytes added after the open are not read: a file that keeps growing still ends.
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(251 * 200, 'c');
  std::string_view record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record, std::string(251, 'a'));
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record, "b" + std::string(250, 'a'));
  EXPECT_FALSE(reader.Next(record));
  EXPECT_EQ(reader.error(), 0);

  // More records than one block of reading.
  ScoreFileReader big;
  // Opened after the append: 600 + 251 * 200 = 50800 bytes, which is 202 whole records with 98
  // bytes left over.
  ASSERT_EQ(big.Open(path), 0);
  size_t n = 0;
  while (big.Next(record)) ++n;
  EXPECT_EQ(n, 202u);

  // One reader is reused for each failing Open; each failure gives its own errno value.
  ScoreFileReader other;
  EXPECT_EQ(other.Open(dir.path() / "missing"), ENOENT);
  fs::create_symlink(path, dir.path() / "link");
  EXPECT_EQ(other.Open(dir.path() / "link"), ELOOP);
  EXPECT_EQ(other.Open(dir.path()), ENODEV);
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(other.Open(dir.path() / "fifo"), ENODEV);  // at once, without a writer
  // After failed opens Next returns false at once.
  EXPECT_FALSE(other.Next(record));
}

// Two scratch files for one target must have different paths; both descriptors are closed here,
// and the files go with the temporary folder.
TEST(ScoreFileReaderTest, ScratchFilesAreNewAndNamedForTheirTarget) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "KLUNE.ISC";
  // The error line, 1 here, only shows up if creation fails.
  ScratchFile a = CreateScratchFile(target, 1);
  ScratchFile b = CreateScratchFile(target, 1);
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  close(a.fd);
  close(b.fd);
  EXPECT_NE(a.path, b.path);
  EXPECT_TRUE(IsScratchFileName(a.path.filename().string(), "KLUNE.ISC"));
  // The fixed name older versions used is still recognised, whatever its letter case; the three
  // rejected names have another target, no tilde or no ".tmp".
  EXPECT_TRUE(IsScratchFileName("~klune.isc.tmp", "KLUNE.ISC"));
  EXPECT_FALSE(IsScratchFileName("~NOTES.tmp", "KLUNE.ISC"));
  EXPECT_FALSE(IsScratchFileName("KLUNE.ISC.tmp", "KLUNE.ISC"));
  EXPECT_FALSE(IsScratchFileName("~KLUNE.ISC", "KLUNE.ISC"));
}

}  // namespace
}  // namespace scoreboard
