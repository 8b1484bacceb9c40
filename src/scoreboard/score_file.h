#ifndef SCOREBOARD_SCORE_FILE_H_
#define SCOREBOARD_SCORE_FILE_H_

// The inter-BBS score file (KLUNE.ISC and the KLUNE0.nnn packets): fixed 251-byte records,
// no header outside them. Record 1 is a ScoreHeader, records 2..n are ScoreRecords;
// n = file size / 251, rounded down, so trailing bytes that fill no record are ignored.
//
// ScoreHeader (record 1)                     ScoreRecord (records 2..n)
// offset width field                         offset width field
//    0     5  SettingA (text)                   0    35  EntryBbs
//    5     5  unused                           35    25  EntryName
//   10    10  DoorText1                        60     8  EntryScore (double)
//   20     1  DoorText2                        68     8  EntryStem ("KLUNE0")
//   21     1  SettingC                         76     5  EntryDate (MM-DD)
//   22     2  WinnerMonth (MM, "00" = none)     81     1  EntryStatus (a blank)
//   24    25  WinnerName                       82    49  Filler (blanks)
//   49    10  unused                          131   120  ExtraValues (15 doubles)
//   59     1  SettingB
//   60     8  WinnerScore (double)
//   68     8  HeaderDoorName
//   76    35  WinnerBbs
//  111     1  Reserved (a blank)
//  112     3  DoorText3
//  115    16  unused
//  131   120  ExtraValues (15 doubles)
//
// Texts are PC characters, left-justified, blank-padded, unterminated; a longer text is cut
// to its field when encoded. Doubles are IEEE 754, little-endian. Decoding keeps every text
// at its full width (trailing blanks included) so a decode/encode round trip is exact.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace scoreboard {

inline constexpr size_t kScoreRecordSize = 251;
inline constexpr int kExtraValueCount = 15;
inline constexpr char kNoPriorWinner[] = "No Prior Month High Score";

using ExtraValueArray = std::array<double, kExtraValueCount>;

struct ScoreHeader {
  std::string SettingA;     // 5
  std::string Unused5;      // 5 bytes at offset 5, carried through unchanged
  std::string DoorText1;    // 10
  std::string DoorText2;    // 1
  std::string SettingC;     // 1
  std::string WinnerMonth;  // 2
  std::string WinnerName;   // 25
  std::string Unused49;     // 10 bytes at offset 49
  std::string SettingB;     // 1
  double WinnerScore = 0;
  std::string HeaderDoorName;  // 8
  std::string WinnerBbs;       // 35
  std::string Reserved;        // 1 byte at offset 111
  std::string DoorText3;       // 3
  std::string Unused115;       // 16 bytes at offset 115
  ExtraValueArray ExtraValues{};
};

struct ScoreRecord {
  std::string EntryBbs;   // 35
  std::string EntryName;  // 25
  double EntryScore = 0;
  std::string EntryStem;  // 8
  std::string EntryDate;  // 5
  std::string EntryStatus = " ";
  std::string Filler = std::string(49, ' ');
  ExtraValueArray ExtraValues{};
};

struct ScoreFileContents {
  ScoreHeader Header;
  std::vector<ScoreRecord> Records;
};

// The header a newly created score file starts with: no prior winner ("00", the
// "No Prior Month High Score" name, a blank BBS), zero bytes in the unused fields.
ScoreHeader NewScoreHeader();

// Little-endian 8-byte IEEE 754 doubles.
void EncodeDouble(double value, uint8_t* out);
double DecodeDouble(const uint8_t* in);

// `text` cut to `width` bytes or padded with blanks to it.
std::string FitText(std::string_view text, size_t width);

// Texts compared and reported without their trailing blanks.
std::string TrimTrailingBlanks(std::string_view text);

using RecordBytes = std::array<uint8_t, kScoreRecordSize>;

RecordBytes EncodeHeader(const ScoreHeader& header);
ScoreHeader DecodeHeader(const RecordBytes& bytes);
// The same from one record's bytes as ScoreFileReader gives them (kScoreRecordSize long).
ScoreHeader DecodeHeader(std::string_view record);
RecordBytes EncodeRecord(const ScoreRecord& record);
ScoreRecord DecodeRecord(const RecordBytes& bytes);

// The fields of one record seen in place: texts at full width as views into the record's
// bytes, which must outlive the view. For readers that scan many records and keep few, so
// that a record is copied only when it is kept.
struct ScoreRecordView {
  std::string_view EntryBbs;   // 35
  std::string_view EntryName;  // 25
  double EntryScore = 0;
  std::string_view EntryStem;    // 8
  std::string_view EntryDate;    // 5
  std::string_view EntryStatus;  // 1
};

// `record` holds at least kScoreRecordSize bytes.
ScoreRecordView ViewRecord(std::string_view record);
// The same fields of a decoded record (views into its strings).
ScoreRecordView ViewRecord(const ScoreRecord& record);

// Number of whole records in a file of `file_size` bytes (header included).
size_t RecordCount(uint64_t file_size);

// Pure forms of a whole file. Parsing returns nothing for a file too short to hold a header.
std::optional<ScoreFileContents> ParseScoreFile(std::string_view bytes);
std::string FormatScoreFile(const ScoreFileContents& contents);

// File operations. `name` goes through platform::ResolvePath against `dir` (empty: the
// current directory), so "KLUNE.ISC" finds klune.isc. Failures throw platform::RuntimeError.

// The whole file; nothing when it does not exist. A file shorter than one record yields a
// NewScoreHeader() and no records.
std::optional<ScoreFileContents> ReadScoreFile(const std::filesystem::path& dir,
                                               std::string_view name);

// Deletes any file of that name and writes the header and records anew.
void RewriteScoreFile(const std::filesystem::path& dir, std::string_view name,
                      const ScoreFileContents& contents);

// Writes record number `index` (1 = header, 2 = first ScoreRecord) in place, without touching
// the other bytes of the file; index one past the last record appends.
void WriteScoreRecordAt(const std::filesystem::path& dir, std::string_view name, size_t index,
                        const RecordBytes& bytes);

// Creates the file holding only NewScoreHeader() when it does not exist yet.
void CreateScoreFileIfMissing(const std::filesystem::path& dir, std::string_view name);

// A scratch file for a new version of `target`, created in the same folder under a name of
// its own ("~" + the target's name + "." + random letters + ".tmp", platform::ScratchFile's
// kTilde naming) with O_EXCL and O_NOFOLLOW: it is always a new file, never one somebody
// placed there, nor the target of a symbolic link. The caller closes and removes or renames it.
// Failures throw platform::RuntimeError at location `error_line`.
struct ScratchFile {
  int fd = -1;
  std::filesystem::path path;
};
ScratchFile CreateScratchFile(const std::filesystem::path& target, int error_line);

// Replaces the file at `path` with `bytes` (platform::WriteFileDurably, kTilde scratch names)
// through a scratch file renamed over it: readers see
// the old contents or the new, never a part, and a link at `path` is replaced, not followed.
// The scratch file is flushed to the disk before the rename and the folder after it, so a
// power cut leaves the old contents or the new, never an empty or short file.
// Failures throw platform::RuntimeError at the location of the step that failed.
struct ReplaceErrorLines {
  int open;
  int write;
  int rename;
};
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         const ReplaceErrorLines& lines);

// True when `name` is a scratch name CreateScratchFile gives for a target whose name begins
// with `target_prefix` (letter case ignored), or the fixed "~TARGET.tmp" of older versions.
bool IsScratchFileName(std::string_view name, std::string_view target_prefix);

// Reads a score file a block of records at a time, so that a file of any size takes the
// same small amount of memory. The file is opened without following a symbolic link and
// without waiting on a FIFO, and only a regular file is read. Only the records the file held
// when it was opened are read, so a file that keeps growing still comes to an end.
class ScoreFileReader {
 public:
  ScoreFileReader() = default;
  ~ScoreFileReader();
  ScoreFileReader(const ScoreFileReader&) = delete;
  ScoreFileReader& operator=(const ScoreFileReader&) = delete;

  // 0 when the file is open; otherwise an errno value: ENOENT missing, ELOOP a symbolic
  // link, ENODEV not a regular file (a directory, a FIFO, a device), or what open() gave.
  int Open(const std::filesystem::path& path);
  // Whole records in the file when it was opened (header included).
  uint64_t RecordCount() const { return record_count_; }
  // Bytes after the last whole record (a file cut short, or not a score file).
  uint64_t LeftoverBytes() const { return leftover_bytes_; }
  // The next record's bytes (the header first), valid until the next call; false at the end
  // of the records or on a read error (error() is then not 0).
  bool Next(std::string_view& record);
  int error() const { return error_; }

 private:
  platform::UniqueFd fd_;
  uint64_t record_count_ = 0;
  uint64_t leftover_bytes_ = 0;
  uint64_t records_read_ = 0;
  std::string buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int error_ = 0;
};

}  // namespace scoreboard

#endif  // SCOREBOARD_SCORE_FILE_H_
