// libFuzzer target: any bytes as the hub's member list IBBSNode.HUB, read by a whole hub run
// that takes up two packets of member-looking BBSes. Checked for any input:
//   - the run completes (a member list cannot stop it) and takes up both packets;
//   - a packet's records reach the standings exactly when the list is empty, or when a line
//     starts with the packet's node number and a line names its BBS from column 5 on.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_scorlink_support.h"
#include "scorlink/text_lines.h"

using fuzz_support::Check;

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& node, const std::string& bbs) {
  if (list.empty()) return true;
  bool node_found = false;
  bool bbs_found = false;
  for (const std::string& line : list) {
    if (line.substr(0, 3) == node) node_found = true;
    if (line.size() > 4 && line.substr(4) == bbs) bbs_found = true;
  }
  return node_found && bbs_found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::FreshDir();
  fuzz_support::WriteAll("IBBSNode.HUB", std::string(reinterpret_cast<const char*>(data), size));
  fuzz_support::WriteConfig("000");
  fuzz_support::WriteAll(
      "KLUNE0.001",
      fuzz_support::Packet("001", {fuzz_support::Entry("NODE ONE", "ANN", 10, "03-04")}));
  fuzz_support::WriteAll(
      "KLUNE0.002",
      fuzz_support::Packet("002", {fuzz_support::Entry("NODE TWO", "BOB", 20, "03-04")}));

  Check(fuzz_support::RunUtility(true, 5) == scorlink::RunOutcome::kCompleted);
  std::error_code ec;
  Check(!std::filesystem::exists("KLUNE0.001", ec) && !std::filesystem::exists("KLUNE0.002", ec));

  const std::vector<std::string> list = scorlink::ReadTextFile("IBBSNode.HUB").Lines;
  auto standings = scoreboard::ReadScoreFile("", "KLUNE.ISC");
  Check(standings.has_value());
  bool ann = false;
  bool bob = false;
  for (const scoreboard::ScoreRecord& r : standings->Records) {
    if (scoreboard::TrimTrailingBlanks(r.EntryName) == "ANN") ann = true;
    if (scoreboard::TrimTrailingBlanks(r.EntryName) == "BOB") bob = true;
  }
  Check(ann == Listed(list, "001", "NODE ONE"));
  Check(bob == Listed(list, "002", "NODE TWO"));
  return 0;
}
