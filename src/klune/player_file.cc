#include "klune/player_file.h"

#include "klune/shared_file.h"

namespace klune {

namespace {

// Locations reported with a run-time error.
constexpr int kLineOpen = 1301;
constexpr int kLineRead = 1302;
constexpr int kLineUpdate = 1303;
constexpr int kLineAdd = 1304;
constexpr int kLineReset = 1305;

constexpr off_t kSize = static_cast<off_t>(kPlayerRecordSize);

off_t Offset(int k) { return static_cast<off_t>(k - 1) * kSize; }

std::optional<PlayerRecord> ReadRecord(SharedFile& file, int k) {
  std::string bytes = file.ReadAt(Offset(k), kPlayerRecordSize);
  if (bytes.size() != kPlayerRecordSize) return std::nullopt;
  return DecodePlayerRecord(bytes);
}

std::vector<PlayerRecord> ReadAllHeld(SharedFile& file) {
  std::vector<PlayerRecord> records;
  int n = static_cast<int>(file.Size() / kSize);
  for (int k = 1; k <= n; ++k) {
    std::optional<PlayerRecord> r = ReadRecord(file, k);
    if (!r) break;
    records.push_back(*r);
  }
  return records;
}

}  // namespace

int PlayerFile::RecordCount() {
  SharedFile file(kPlayerFileName, kLineOpen);
  return static_cast<int>(file.Size() / kSize);
}

std::optional<PlayerRecord> PlayerFile::Read(int k) {
  if (k < 1) return std::nullopt;
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, Offset(k), kSize, record_locking_, kLineRead);
  return ReadRecord(file, k);
}

std::vector<PlayerRecord> PlayerFile::ReadAll() {
  SharedFile file(kPlayerFileName, kLineOpen);
  std::vector<PlayerRecord> records;
  int n = static_cast<int>(file.Size() / kSize);
  for (int k = 1; k <= n; ++k) {
    RangeLock lock(file, Offset(k), kSize, record_locking_, kLineRead);
    std::optional<PlayerRecord> r = ReadRecord(file, k);
    if (!r) break;  // the file was emptied meanwhile
    records.push_back(*r);
  }
  return records;
}

bool PlayerFile::UpdateIfOwner(int k, std::string_view player_name,
                               const std::function<void(PlayerRecord&)>& change) {
  if (k < 1) return false;
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, Offset(k), kSize, record_locking_, kLineUpdate);
  std::optional<PlayerRecord> record = ReadRecord(file, k);
  if (!record || !SamePlayerName(record->PlayerName, player_name)) return false;
  std::string before = EncodePlayerRecord(*record);
  change(*record);
  std::string after = EncodePlayerRecord(*record);
  if (after != before) file.WriteAt(Offset(k), after);
  return true;
}

PlayerFile::AddResult PlayerFile::Add(const PlayerRecord& record) {
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, 0, 0, true, kLineAdd);
  std::vector<PlayerRecord> records = ReadAllHeld(file);
  for (size_t i = 0; i < records.size(); ++i) {
    if (SamePlayerName(records[i].PlayerName, record.PlayerName)) {
      return AddResult{static_cast<int>(i) + 1, false};
    }
  }
  int number = static_cast<int>(records.size()) + 1;
  file.WriteAt(Offset(number), EncodePlayerRecord(record));
  return AddResult{number, true};
}

bool PlayerFile::ResetForNewMonth(std::string_view month, const OldMonthStep& before_emptying) {
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, 0, 0, true, kLineReset);
  std::vector<PlayerRecord> records = ReadAllHeld(file);
  if (records.empty() || records.front().PlayMonth == month ||
      !IsMonthText(records.front().PlayMonth)) {
    return false;
  }
  if (before_emptying) before_emptying(records);
  file.Truncate(0);
  return true;
}

}  // namespace klune
