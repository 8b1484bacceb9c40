#ifndef SCORLINK_STANDINGS_TABLE_H_
#define SCORLINK_STANDINGS_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scoreboard/score_file.h"

namespace scorlink {

// One row of the merged table: the six values a ScoreRecord carries, texts at full field
// width with their trailing blanks.
struct StandingsEntry {
  std::string Bbs;
  std::string Name;
  double Points = 0;
  std::string Date;
  std::string Status;
  std::string Stem;
};

StandingsEntry EntryFromRecord(const scoreboard::ScoreRecord& record);
StandingsEntry EntryFromView(const scoreboard::ScoreRecordView& record);
// The record written for an entry: blank filler, zero ExtraValues.
scoreboard::ScoreRecord RecordFromEntry(const StandingsEntry& entry);

// The merged table with its capacity (200 at a node, 1000 at the hub). Entries keep their
// order; several entries may hold the same player and BBS (the local file's duplicate rule
// keeps some), and lookups return the first.
class StandingsTable {
 public:
  explicit StandingsTable(size_t capacity) : capacity_(capacity) {}

  size_t Capacity() const { return capacity_; }
  size_t Size() const { return entries_.size(); }
  const std::vector<StandingsEntry>& Entries() const { return entries_; }
  const StandingsEntry& At(size_t i) const { return entries_[i]; }

  // An accepted record's values for entry `i`: points, date and BBS name (which matches the
  // entry's but for trailing blanks). The player name, status and stem stay.
  void Update(size_t i, double points, std::string_view date, std::string_view bbs);

  // First entry with this player and BBS, compared without trailing blanks, case exact.
  std::optional<size_t> FindExact(std::string_view name, std::string_view bbs) const;
  // The same, with both compared in upper case.
  std::optional<size_t> FindUpper(std::string_view name, std::string_view bbs) const;

  // Whether Append would take an entry with these points (rather than leave it out), so a
  // caller can report a left-out record without building its entry.
  bool Admits(double points) const;

  // Adds `entry` at the end. A full table keeps its best scores: the lowest entry (the last
  // of equal ones) gives way when `entry` has more points, and `entry` takes its place;
  // otherwise `entry` stays out. Returns the entry left out, if any.
  std::optional<StandingsEntry> Append(StandingsEntry entry);

  // Highest points first; entries with equal points keep their order.
  void SortByPoints();
  void Clear();
  // Removes every entry for which `drop` is true; the others keep their order.
  void RemoveIf(const std::function<bool(const StandingsEntry&)>& drop);

 private:
  // A key of the table: player and BBS without trailing blanks, compared exactly or with
  // letters a to z taken as upper case. Keys are views into the entries, so the indexes hold
  // no strings and a lookup copies nothing.
  struct KeyView {
    std::string_view name;
    std::string_view bbs;
  };
  // One slot of an index: the key's hash, the first entry holding the key and how many do.
  // A slot with no entries is free.
  struct Slot {
    uint64_t hash = 0;
    uint32_t first = 0;
    uint32_t count = 0;
  };
  // An index from keys to slots: open addressing with linear probing in a power-of-two
  // array kept at most half full, so a lookup reads one or two slots next to each other,
  // and the key itself is compared against the entry the slot names.
  struct KeyIndex {
    bool upper = false;
    size_t used = 0;
    std::vector<Slot> slots;
  };
  // Lowest points first; of equal points the one furthest down the table first.
  struct LowestFirst {
    bool operator()(const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) const {
      return a.first < b.first || (a.first == b.first && a.second > b.second);
    }
  };

  static KeyView KeyOf(const StandingsEntry& entry);
  static uint64_t HashKey(KeyView key, bool upper);
  static bool SameKey(KeyView a, KeyView b, bool upper);
  // The slot holding `key`, or the free slot where it would go.
  size_t Probe(const KeyIndex& index, KeyView key, uint64_t hash) const;
  std::optional<size_t> Find(const KeyIndex& index, KeyView key) const;
  static void Reserve(KeyIndex& index, size_t keys);
  void AddKey(KeyIndex& index, size_t i);
  void RemoveKey(KeyIndex& index, size_t i);
  void Rebuild();
  void Index(size_t i);
  void Unindex(size_t i);

  size_t capacity_;
  std::vector<StandingsEntry> entries_;
  KeyIndex exact_{false, 0, {}};
  KeyIndex upper_{true, 0, {}};
  std::set<std::pair<double, size_t>, LowestFirst> by_points_;
};

}  // namespace scorlink

#endif  // SCORLINK_STANDINGS_TABLE_H_
