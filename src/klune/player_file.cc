/*
 * Reads and writes KLUNE.USR records. Record k starts at byte (k - 1) * kSize, and every method
 * opens the file afresh. Reads of many records go through Scan, which reads blocks of
 * kBlockRecords whole records under a range lock each, or under the caller's whole-file lock.
 * ReadAll, ForEachRecord, Find, Add and ResetForNewMonth all use Scan. Read and UpdateIfOwner lock
 * only one record's bytes, Add and ResetForNewMonth lock the whole file, and RecordCount takes no
 * lock. Every lock waits through wait_ and carries one of the kLine values.
 */
#include "klune/player_file.h"

#include <algorithm>
#include <cctype>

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

// Records read at once by a pass over the file: about 64 KiB.
constexpr int kBlockRecords = 1260;

// Record 1 starts at 0 and record 3 at 2 * kSize. Read and UpdateIfOwner reject k below 1 before
// this is used.
off_t Offset(int k) { return static_cast<off_t>(k - 1) * kSize; }

// A short read, where the file ends before or inside record k, gives nullopt rather than a partial
// record.
std::optional<PlayerRecord> ReadRecord(SharedFile& file, int k) {
  std::string bytes = file.ReadAt(Offset(k), kPlayerRecordSize);
  if (bytes.size() != kPlayerRecordSize) return std::nullopt;
  return DecodePlayerRecord(bytes);
}

// Hands `visit` the bytes of each whole record from record 1 on, with its number, until it
// returns false or the file ends. Each block is read under a lock of its bytes, waited for
// through `wait`, unless the caller holds a lock of the whole file already.
void Scan(SharedFile& file, platform::LockWait* wait, bool locked_already,
          const std::function<bool(int, std::string_view)>& visit) {
  // The count is taken once, from the size at the start, so records appended during the pass are
  // not visited. Example: 2500 records give blocks 1-1260 and 1261-2500, the second holding 1240
  // records.
  const int n = static_cast<int>(file.Size() / kSize);
  for (int first = 1; first <= n; first += kBlockRecords) {
    const int count = std::min(kBlockRecords, n - first + 1);
    const off_t length = static_cast<off_t>(count) * kSize;
    std::string block;
    if (locked_already) {
      block = file.ReadAt(Offset(first), static_cast<size_t>(length));
    } else {
      RangeLock lock(file, Offset(first), length, wait, kLineRead);
      block = file.ReadAt(Offset(first), static_cast<size_t>(length));
    }
    // A file emptied meanwhile ends the pass at its new end.
    const int whole = static_cast<int>(block.size() / kPlayerRecordSize);
    for (int i = 0; i < whole; ++i) {
      std::string_view bytes = std::string_view(block).substr(
          static_cast<size_t>(i) * kPlayerRecordSize, kPlayerRecordSize);
      if (!visit(first + i, bytes)) return;
    }
    // A short block means the file shrank during the pass, so the pass ends there. A trailing
    // piece of a record is never visited.
    if (whole < count) return;
  }
}

std::vector<PlayerRecord> ReadAllFrom(SharedFile& file, platform::LockWait* wait,
                                      bool locked_already) {
  std::vector<PlayerRecord> records;
  // The reserve uses the starting size; the vector ends shorter if the file shrinks meanwhile.
  records.reserve(static_cast<size_t>(file.Size() / kSize));
  Scan(file, wait, locked_already, [&](int, std::string_view bytes) {
    records.push_back(DecodePlayerRecord(bytes));
    return true;
  });
  return records;
}

}  // namespace

// The size is read without a lock, so the count can change as soon as it is returned. A trailing
// partial record is not counted.
int PlayerFile::RecordCount() {
  SharedFile file(kPlayerFileName, kLineOpen);
  return static_cast<int>(file.Size() / kSize);
}

// The lock covers exactly record k's bytes and is held until the method returns, so another node's
// write of that record cannot interleave with this read.
std::optional<PlayerRecord> PlayerFile::Read(int k) {
  if (k < 1) return std::nullopt;
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, Offset(k), kSize, wait_, kLineRead);
  return ReadRecord(file, k);
}

std::vector<PlayerRecord> PlayerFile::ReadAll() {
  SharedFile file(kPlayerFileName, kLineOpen);
  return ReadAllFrom(file, wait_, false);
}

void PlayerFile::ForEachRecord(const std::function<bool(int, std::string_view)>& visit) {
  SharedFile file(kPlayerFileName, kLineOpen);
  Scan(file, wait_, false, visit);
}

PlayerFile::Found PlayerFile::Find(std::string_view player_name) {
  SharedFile file(kPlayerFileName, kLineOpen);
  Found found;
  // Most records differ from the name in their first character: those are passed over
  // without the full comparison.
  const size_t last = player_name.find_last_not_of(' ');
  // A blank or empty name gives -1, which turns off the first-character check and leaves every
  // record to SamePlayerName.
  const int first = last == std::string_view::npos
                        ? -1
                        : std::toupper(static_cast<unsigned char>(player_name[0]));
  Scan(file, wait_, false, [&](int k, std::string_view bytes) {
    // Record 1 is visited first, so found.first is set whenever the file holds a whole record,
    // even when the player comes later or is not found.
    if (k == 1) found.first = DecodePlayerRecord(bytes);
    const std::string_view name = PlayerNameBytes(bytes);
    if (first >= 0 && std::toupper(static_cast<unsigned char>(name[0])) != first) return true;
    if (!SamePlayerName(name, player_name)) return true;
    found.number = k;
    found.record = DecodePlayerRecord(bytes);
    // Returning false stops the pass, so only the first record with the name is found.
    return false;
  });
  return found;
}

bool PlayerFile::UpdateIfOwner(int k, std::string_view player_name,
                               const std::function<void(PlayerRecord&)>& change,
                               const WriteTogether& together) {
  if (k < 1) return false;
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, Offset(k), kSize, wait_, kLineUpdate);
  std::optional<PlayerRecord> record = ReadRecord(file, k);
  // The owner is checked under the lock. When the record is gone or belongs to another player,
  // nothing changes and together is not called.
  if (!record || !SamePlayerName(record->PlayerName, player_name)) return false;
  std::string before = EncodePlayerRecord(*record);
  change(*record);
  std::string after = EncodePlayerRecord(*record);
  // Because the encoded bytes are compared, a change that alters nothing skips the write, whether
  // the lambda runs directly or through together.
  auto write = [&] {
    if (after != before) file.WriteAt(Offset(k), after);
  };
  if (together) {
    together(write);
  } else {
    write();
  }
  return true;
}

PlayerFile::AddResult PlayerFile::Add(const PlayerRecord& record, const WriteTogether& together) {
  SharedFile file(kPlayerFileName, kLineOpen);
  // Offset 0 with length 0 is the whole-file lock. It is held across both the search and the
  // write, so no other node can add a record between them.
  RangeLock lock(file, 0, 0, wait_, kLineAdd);
  int last = 0;
  int same = 0;
  // last ends as the number of the last whole record visited. When the player is found the pass
  // stops early, but last is then not used.
  Scan(file, wait_, true, [&](int k, std::string_view bytes) {
    last = k;
    if (!SamePlayerName(PlayerNameBytes(bytes), record.PlayerName)) return true;
    same = k;
    return false;
  });
  if (same != 0) return AddResult{same, false};
  // Writing at last + 1 overwrites any trailing partial record; on an empty file this is record 1
  // at offset 0.
  auto write = [&] { file.WriteAt(Offset(last + 1), EncodePlayerRecord(record)); };
  if (together) {
    together(write);
  } else {
    write();
  }
  return AddResult{last + 1, true};
}

bool PlayerFile::ResetForNewMonth(std::string_view month, const OldMonthStep& before_emptying) {
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, 0, 0, wait_, kLineReset);
  std::vector<PlayerRecord> records = ReadAllFrom(file, wait_, true);
  // The month is checked again under the lock. After another node's reset, record 1 holds the
  // current month or the file is empty, so this call does nothing.
  if (records.empty() || records.front().PlayMonth == month ||
      !IsMonthText(records.front().PlayMonth)) {
    return false;
  }
  // Truncate comes after before_emptying, so an exception from it skips the truncate and leaves
  // every record in place.
  if (before_emptying) before_emptying(records);
  file.Truncate(0);
  return true;
}

}  // namespace klune
