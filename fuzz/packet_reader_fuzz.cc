// libFuzzer target: any bytes as a packet. Parsing, the door and settings checks, and the
// conversion to table entries must neither crash nor misbehave; a parsed file re-encodes to
// exactly its whole records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scoreboard/score_file.h"
#include "scorlink/door_table.h"
#include "scorlink/packet_checks.h"
#include "scorlink/standings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto contents = scoreboard::ParseScoreFile(bytes);
  if (!contents) {
    if (size >= scoreboard::kScoreRecordSize) std::abort();
    return 0;
  }
  std::string again = scoreboard::FormatScoreFile(*contents);
  if (again != bytes.substr(0, scoreboard::RecordCount(size) * scoreboard::kScoreRecordSize)) {
    std::abort();
  }
  std::vector<std::string> config(50, "1");
  if (const scorlink::DoorRow* row =
          scorlink::FindDoorByHeaderName(contents->Header.HeaderDoorName)) {
    int code = scorlink::SettingsErrorCode(contents->Header, *row, config);
    if (code < 0 || code > 15) std::abort();
  }
  scorlink::StandingsTable table(8);
  for (const auto& record : contents->Records) {
    (void)table.Append(scorlink::EntryFromRecord(record));
  }
  table.SortByPoints();
  if (table.Size() > 8) std::abort();
  return 0;
}
