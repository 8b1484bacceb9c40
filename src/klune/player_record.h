#ifndef KLUNE_PLAYER_RECORD_H_
#define KLUNE_PLAYER_RECORD_H_

// KLUNE.USR: one 52-byte record per player of the month, no header. Record k (counted from 1)
// lies at byte (k - 1) x 52. The number of records is the file length / 52, rounded down: a
// trailing piece of a record is not a record.
//
// offset width field         type
//    0     2  PlayMonth      text "MM", month the record was first written
//    2    30  PlayerName     text, upper case, blank-padded
//   32     8  HiScore        IEEE 754 double, little-endian
//   40     2  MonthPlays     int16, little-endian
//   42     8  LastPlayDate   text "MM-DD-YY"
//   50     2  TurnsToday     int16, little-endian

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace klune {

inline constexpr size_t kPlayerRecordSize = 52;
inline constexpr char kPlayerFileName[] = "KLUNE.USR";
inline constexpr size_t kPlayerNameOffset = 2;
inline constexpr size_t kPlayerNameSize = 30;

struct PlayerRecord {
  std::string PlayMonth = "  ";                   // 2
  std::string PlayerName = std::string(30, ' ');  // 30
  double HiScore = 0;
  int16_t MonthPlays = 0;
  std::string LastPlayDate = std::string(8, ' ');  // 8
  int16_t TurnsToday = 0;

  bool operator==(const PlayerRecord&) const = default;
};

// Exactly kPlayerRecordSize bytes; texts are cut or blank-padded to their fields.
std::string EncodePlayerRecord(const PlayerRecord& record);
// `bytes` must hold kPlayerRecordSize bytes. Texts keep their stored bytes, blanks included.
PlayerRecord DecodePlayerRecord(std::string_view bytes);
// The PlayerName field of a record's bytes, without decoding the rest (a search by name).
inline std::string_view PlayerNameBytes(std::string_view record) {
  return record.substr(kPlayerNameOffset, kPlayerNameSize);
}

// Names are the same player when equal after dropping trailing blanks and upper-casing.
bool SamePlayerName(std::string_view a, std::string_view b);

// True for "01" to "12": a month a record can carry. A damaged record 1 whose PlayMonth is no
// month at all must not pass for last month's and wipe the file.
bool IsMonthText(std::string_view text);

// "MM" and "MM-DD-YY" of a date "MM-DD-YYYY".
std::string MonthOf(std::string_view date);
std::string ShortDate(std::string_view date);

}  // namespace klune

#endif  // KLUNE_PLAYER_RECORD_H_
