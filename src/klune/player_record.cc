/*
 * Converts a PlayerRecord to and from the 52-byte record of KLUNE.USR, field by field at fixed
 * offsets. It also compares player names and reads month and date texts. Encode and decode are
 * exact inverses on any 52 bytes.
 */
#include "klune/player_record.h"

#include <cctype>

#include "klune/little_endian.h"

namespace klune {

std::string EncodePlayerRecord(const PlayerRecord& record) {
  // Bytes no field covers stay zero; every field is written at its offset.
  std::string out(kPlayerRecordSize, '\0');
  EncodeText(out, 0, 2, record.PlayMonth);
  EncodeText(out, kPlayerNameOffset, kPlayerNameSize, record.PlayerName);
  EncodeDouble(out, 32, record.HiScore);
  EncodeInt16(out, 40, record.MonthPlays);
  EncodeText(out, 42, 8, record.LastPlayDate);
  EncodeInt16(out, 50, record.TurnsToday);
  return out;
}

PlayerRecord DecodePlayerRecord(std::string_view bytes) {
  PlayerRecord record;
  record.PlayMonth = DecodeText(bytes, 0, 2);
  record.PlayerName = DecodeText(bytes, kPlayerNameOffset, kPlayerNameSize);
  record.HiScore = DecodeDouble(bytes, 32);
  record.MonthPlays = DecodeInt16(bytes, 40);
  record.LastPlayDate = DecodeText(bytes, 42, 8);
  record.TurnsToday = DecodeInt16(bytes, 50);
  return record;
}

// Leading blanks count, so " ANN" differs from "ANN"; two all-blank names are the same player.
bool SamePlayerName(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsMonthText(std::string_view text) {
  // Only "0x" and "1x" with a digit x pass this check; the range check then drops "00" and "13" to
  // "19".
  if (text.size() != 2 || text[0] < '0' || text[0] > '1' || text[1] < '0' || text[1] > '9') {
    return false;
  }
  int month = (text[0] - '0') * 10 + (text[1] - '0');
  return month >= 1 && month <= 12;
}

std::string MonthOf(std::string_view date) { return std::string(date.substr(0, 2)); }

// Takes "04-05-1994" to "04-05-" + "94"; a text shorter than 8 is returned unchanged.
std::string ShortDate(std::string_view date) {
  if (date.size() < 8) return std::string(date);
  return std::string(date.substr(0, 6)) + std::string(date.substr(date.size() - 2));
}

}  // namespace klune
