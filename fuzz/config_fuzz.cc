// libFuzzer target: any bytes as the door's configuration file. The door starts on it as a
// local test (the framework's lines, then the game's 28 lines read and applied), and the
// exchange utility reads the same file for its settings. Checked for any input:
//   - start-up either succeeds or fails with "configuration file too short" (62);
//   - the game's settings are within their ranges whatever the lines hold;
//   - the settings header the utility fills from the file passes its own settings check
//     against the same file, so two BBSes with the same lines accept each other's packets,
//     whenever the compared lines can pass at all (lines B and C of one character each, line A
//     whose value its first 5 characters, the header's width, still give).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hatchway/door.h"
#include "hatchway/startup.h"
#include "klune/blackout.h"
#include "klune/game.h"
#include "klune/game_settings.h"
#include "platform/ansi_screen.h"
#include "platform/caller_line.h"
#include "platform/errors.h"
#include "scoreboard/score_file.h"
#include "scorlink/door_table.h"
#include "scorlink/packet_checks.h"
#include "scorlink/text_lines.h"

using fuzz_support::Check;

namespace {

void CheckGameSettings(const std::vector<std::string>& lines) {
  Check(lines.size() == static_cast<size_t>(klune::kGameLineCount));
  const klune::GameSettings s = klune::ParseGameSettings(lines);
  Check(s.TurnsPerDay >= 1 && s.TurnsPerDay <= 999);
  Check(s.CarryOverDays >= 0 && s.CarryOverDays <= 27);
  Check(s.IdleTimeout >= 120 && s.IdleTimeout <= 299);
  Check(s.MonthlyReset == "Y" || s.MonthlyReset == "N");
  Check(s.MonthlyReset == "Y" || s.CarryOverDays == 0);
  for (int level : {0, 10, 100, 255}) {
    const klune::PlayLimits limits = klune::ApplyGameTime(s, level, 60, level == 255);
    Check(!limits.TurnsText.empty());
  }
  const klune::BlackoutLines& periods = s.BlackoutPeriods;
  if (klune::BlackoutLinesValid(periods)) {
    std::vector<std::string> listing = klune::BlackoutListing(periods);
    Check(listing.size() <= periods.size());
    for (int hhmm : {0, 1200, 2359}) (void)klune::InBlackout(periods, hhmm);
  }
}

void CheckUtilitySettings(const std::string& name) {
  scorlink::TextFile file = scorlink::ReadTextFile(name);
  Check(file.Readable);
  const scorlink::DoorRow* row = scorlink::FindDoorByShortName("KLUNE");
  Check(row != nullptr);
  scoreboard::ScoreHeader header = scoreboard::NewScoreHeader();
  scorlink::FillOwnSettings(*row, file.Lines, header);
  const int code = scorlink::SettingsErrorCode(header, *row, file.Lines);
  Check(code >= 0 && code <= 15);
  const std::string& a = scorlink::LineAt(file.Lines, row->LineA);
  if (scorlink::LineAt(file.Lines, row->LineB).size() == 1 &&
      scorlink::LineAt(file.Lines, row->LineC).size() == 1 &&
      scorlink::NumericValue(a) == scorlink::NumericValue(a.substr(0, 5))) {
    Check(code == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::FreshDir();
  fuzz_support::WriteAll("KLUNE.CFG", std::string(reinterpret_cast<const char*>(data), size));

  fuzz_support::FixedClock clock({.year = 2026, .month = 3, .day = 5, .hour = 14, .minute = 30});
  platform::NoCallerLine line;
  platform::NoKeyboard keys;
  platform::AnsiScreen screen;
  hatchway::Door door(hatchway::DoorPlatform{clock, line, keys, screen});
  hatchway::StartOptions options;
  options.get_env = [](const std::string&) { return std::string(); };
  options.command_line = hatchway::ParseCommandLine({"KLUNE.CFG", "LOCAL"}, options.get_env);
  hatchway::StartDoor(door, options);
  try {
    CheckGameSettings(klune::ReadGameLines(door));
  } catch (const platform::RuntimeError& e) {
    Check(e.code() == platform::DosError::kInputPastEnd);
  }
  CheckUtilitySettings("KLUNE.CFG");
  return 0;
}
