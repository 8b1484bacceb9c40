// libFuzzer target: any bytes as KLUNE.USR. The game's own steps run on it: every record read,
// the bulletins written from the month's ranking, the monthly maintenance (hall of fame, then
// the file emptied), a new player added and updated. Checked for any input:
//   - the file holds size / 52 records and each re-encodes to exactly its stored bytes;
//   - the maintenance runs exactly when record 1 names a month other than the current one,
//     and leaves the file empty; otherwise the file is left byte for byte as it was;
//   - the bulletins and hall-of-fame files, which the BBS shows as they are, hold no control
//     byte of a name: only CR LF line ends and, in the ANSI files, the files' own ESC [;
//   - a player added reads back as written and can be updated by its owner.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "klune/player_file.h"
#include "klune/player_record.h"
#include "klune/turn_rules.h"
#include "scoreboard/bulletins.h"
#include "scoreboard/hall_of_fame.h"

using fuzz_support::Check;
using fuzz_support::HasStrayControl;

namespace {

std::vector<scoreboard::RankedPlayer> Ranking(const std::vector<klune::PlayerRecord>& records) {
  const klune::ScoreTable table = klune::BuildScoreTable(records);
  std::vector<scoreboard::RankedPlayer> out;
  for (size_t i = 0; i < table.size(); ++i) {
    out.push_back({table.Names[i], table.Scores[i], table.Dates[i]});
  }
  return out;
}

// Records compared by their bytes: a damaged score may be NaN, which equals nothing.
std::string Bytes(const klune::PlayerRecord& record) { return klune::EncodePlayerRecord(record); }

void CheckShownFile(const char* name, bool ansi) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return;
  Check(!HasStrayControl(fuzz_support::ReadAll(name), ansi));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::FreshDir();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteAll(klune::kPlayerFileName, bytes);
  const size_t n = size / klune::kPlayerRecordSize;

  klune::PlayerFile file;
  Check(file.RecordCount() == static_cast<int>(n));
  const std::vector<klune::PlayerRecord> records = file.ReadAll();
  Check(records.size() == n);
  for (size_t k = 0; k < n; ++k) {
    Check(klune::EncodePlayerRecord(records[k]) ==
          bytes.substr(k * klune::kPlayerRecordSize, klune::kPlayerRecordSize));
  }
  if (n > 0) Check(Bytes(*file.Read(static_cast<int>(n))) == Bytes(records.back()));

  scoreboard::WriteTopBulletins(Ranking(records), {"TOP.ASC", "TOP.ANS", false});
  CheckShownFile("TOP.ASC", false);
  CheckShownFile("TOP.ANS", true);

  const bool due =
      n > 0 && klune::IsMonthText(records[0].PlayMonth) && records[0].PlayMonth != "04";
  bool handed_on = false;
  const bool reset = file.ResetForNewMonth("04", [&](const std::vector<klune::PlayerRecord>& old) {
    Check(old.size() == records.size());
    for (size_t k = 0; k < old.size(); ++k) Check(Bytes(old[k]) == Bytes(records[k]));
    handed_on = true;
    scoreboard::HallOfFameUpdate update;
    update.Table = Ranking(old);
    for (const klune::PlayerRecord& r : old) {
      update.Players.push_back({r.PlayMonth, r.PlayerName, r.HiScore, r.LastPlayDate});
    }
    update.BbsName = "FUZZ BBS";
    update.Now = {.year = 2026, .month = 4, .day = 1};
    update.FameBulletinFile = "FAME.ASC";
    update.FameBulletinAnsiFile = "FAME.ANS";
    (void)scoreboard::UpdateHallOfFame(update);
  });
  Check(reset == due && handed_on == due);
  if (reset) {
    Check(file.RecordCount() == 0);
  } else {
    Check(fuzz_support::ReadAll(klune::kPlayerFileName) == bytes);
  }
  for (const char* name : {"VELHOF.ASC", "FAME.ASC"}) CheckShownFile(name, false);
  for (const char* name : {"VELHOF.ANS", "FAME.ANS"}) CheckShownFile(name, true);

  klune::PlayerRecord fresh = klune::NewPlayerRecord("FUZZ PLAYER", "04-01-2026");
  const klune::PlayerFile::AddResult added = file.Add(fresh);
  if (!added.added) {  // the damaged file already had a player of that name
    Check(klune::SamePlayerName(file.Read(added.number)->PlayerName, fresh.PlayerName));
    return 0;
  }
  Check(added.number == file.RecordCount());
  Check(*file.Read(added.number) == fresh);
  Check(file.UpdateIfOwner(added.number, fresh.PlayerName,
                           [](klune::PlayerRecord& r) { r.HiScore = 5; }));
  Check(file.Read(added.number)->HiScore == 5);
  return 0;
}
