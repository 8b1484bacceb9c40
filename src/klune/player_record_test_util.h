#ifndef KLUNE_PLAYER_RECORD_TEST_UTIL_H_
#define KLUNE_PLAYER_RECORD_TEST_UTIL_H_

// Test support: players' records as a test writes them into KLUNE.USR.

#include <string>
#include <vector>

#include "klune/player_record.h"

namespace klune {

// A player's record as a test writes it into KLUNE.USR: the name padded to its 30 places.
inline PlayerRecord PlayerRecordOf(const std::string& name, const std::string& month, double score,
                                   int plays, const std::string& date, int turns) {
  PlayerRecord r;
  r.PlayMonth = month;
  r.PlayerName = name;
  r.PlayerName.resize(30, ' ');
  r.HiScore = score;
  r.MonthPlays = static_cast<int16_t>(plays);
  r.LastPlayDate = date;
  r.TurnsToday = static_cast<int16_t>(turns);
  return r;
}

// KLUNE.USR's bytes: the records one after another.
inline std::string UsrBytes(const std::vector<PlayerRecord>& records) {
  std::string bytes;
  for (const PlayerRecord& r : records) bytes += EncodePlayerRecord(r);
  return bytes;
}

}  // namespace klune

#endif  // KLUNE_PLAYER_RECORD_TEST_UTIL_H_
