// libFuzzer target: any bytes as a packet arriving at a BBS, taken up by a whole run of the
// utility: at the hub in mid-month, at the hub on the 1st (the month closes), or at a node.
// Checked for any input:
//   - the run completes (a bad packet is rejected or skipped, never the end of the run) and
//     the packet is gone afterwards;
//   - the local score file and the new export packet read back, with the same records;
//   - at the hub, TOPIBBS.SCO is one line with no control byte but its CR LF;
//   - a second run with nothing new to take up completes; in mid-month and at a node it adds
//     no record and changes none (it may drop one of two records whose names differ only in
//     letter case, which loading treats as duplicates while merging does not). On the 1st
//     this need not hold: the month is closed only when the last header read names another
//     month, and a packet's header can put that off to the next run.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_scorlink_support.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::FreshDir();
  const int mode = size % 3;  // 0 hub mid-month, 1 hub on the 1st, 2 node
  const bool hub = mode != 2;
  const int day = mode == 1 ? 1 : 5;
  const std::string own = hub ? "000" : "001";
  const std::string incoming = hub ? "KLUNE0.001" : "KLUNE0.000";
  fuzz_support::WriteConfig(own);
  if (hub) fuzz_support::WriteAll("IBBSNode.HUB", "001 NODE ONE\r\n");
  fuzz_support::WriteAll(
      "KLUNE.ISC", fuzz_support::Packet(own, {fuzz_support::Entry("FUZZ BBS", "LOCAL", 30,
                                                                  mode == 1 ? "02-27" : "03-04")}));
  fuzz_support::WriteAll(incoming, std::string(reinterpret_cast<const char*>(data), size));

  Check(fuzz_support::RunUtility(hub, day) == scorlink::RunOutcome::kCompleted);
  std::error_code ec;
  Check(!std::filesystem::exists(incoming, ec));
  auto local = scoreboard::ReadScoreFile("", "KLUNE.ISC");
  auto sent = scoreboard::ReadScoreFile("", "KLUNE0." + own);
  Check(local.has_value() && sent.has_value());
  Check(scoreboard::FormatScoreFile({local->Header, local->Records})
            .substr(scoreboard::kScoreRecordSize) ==
        scoreboard::FormatScoreFile({sent->Header, sent->Records})
            .substr(scoreboard::kScoreRecordSize));
  if (hub) {
    const std::string line = fuzz_support::ReadAll("TOPIBBS.SCO");
    Check(line.size() >= 2 && line.substr(line.size() - 2) == "\r\n");
    Check(!fuzz_support::HasStrayControl(line, false));
  }

  const std::string before = fuzz_support::ReadAll("KLUNE.ISC");
  std::filesystem::remove("KLUNE0." + own, ec);
  Check(fuzz_support::RunUtility(hub, day) == scorlink::RunOutcome::kCompleted);
  if (day != 1) {
    auto first = scoreboard::ParseScoreFile(before);
    auto second = scoreboard::ReadScoreFile("", "KLUNE.ISC");
    Check(first.has_value() && second.has_value());
    std::vector<scoreboard::RecordBytes> kept;
    for (const scoreboard::ScoreRecord& r : first->Records) {
      kept.push_back(scoreboard::EncodeRecord(r));
    }
    for (const scoreboard::ScoreRecord& r : second->Records) {
      Check(std::find(kept.begin(), kept.end(), scoreboard::EncodeRecord(r)) != kept.end());
    }
  }
  return 0;
}
