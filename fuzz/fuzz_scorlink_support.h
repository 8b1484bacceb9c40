#ifndef BENCH_FUZZ_SCORLINK_SUPPORT_H_
#define BENCH_FUZZ_SCORLINK_SUPPORT_H_

// The exchange utility's side of the fuzz targets: a KLUNE configuration, packets made as a
// member BBS makes them, and one whole run in this process under a fixed date.

#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scoreboard/score_file.h"
#include "scorlink/door_table.h"
#include "scorlink/packet_checks.h"
#include "scorlink/scorlink_run.h"

namespace fuzz_support {

// The configuration lines of a KLUNE BBS with node number `node` (line 32).
inline std::vector<std::string> KluneConfig(const std::string& node) {
  std::vector<std::string> lines(32);
  lines[0] = "DOOR.SYS";
  lines[1] = "FUZZ BBS";
  lines[5] = "10";
  lines[14] = "Y";
  lines[15] = "N";
  lines[31] = node;
  return lines;
}

inline void WriteConfig(const std::string& node) {
  std::string text;
  for (const std::string& line : KluneConfig(node)) text += line + "\r\n";
  WriteAll("KLUNE.CFG", text);
}

inline scoreboard::ScoreRecord Entry(const std::string& bbs, const std::string& name, double points,
                                     const std::string& date) {
  scoreboard::ScoreRecord r;
  r.EntryBbs = bbs;
  r.EntryName = name;
  r.EntryScore = points;
  r.EntryStem = "KLUNE0";
  r.EntryDate = date;
  return r;
}

// A packet as a BBS with node number `node` and the same settings sends it.
inline std::string Packet(const std::string& node,
                          const std::vector<scoreboard::ScoreRecord>& records) {
  scoreboard::ScoreHeader header = scoreboard::NewScoreHeader();
  scorlink::FillOwnSettings(*scorlink::FindDoorByShortName("KLUNE"), KluneConfig(node), header);
  return scoreboard::FormatScoreFile(scoreboard::ScoreFileContents{header, records});
}

// One run of the utility in the current directory on `day` March 2026.
inline scorlink::RunOutcome RunUtility(bool hub, int day) {
  FixedClock clock({.year = 2026, .month = 3, .day = day, .hour = 2, .minute = 0});
  std::ostringstream screen;
  scorlink::RunOptions options;
  options.CommandTail = hub ? "KLUNE KLUNE.CFG HUB" : "KLUNE KLUNE.CFG";
  options.Clock = &clock;
  options.ScreenOut = &screen;
  return scorlink::RunScorlink(options);
}

}  // namespace fuzz_support

#endif  // BENCH_FUZZ_SCORLINK_SUPPORT_H_
