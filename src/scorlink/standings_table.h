#ifndef SCORLINK_STANDINGS_TABLE_H_
#define SCORLINK_STANDINGS_TABLE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Where the first entry of a key is, and how many entries share it.
  struct KeySlot {
    size_t first;
    size_t count;
  };
  // Player and BBS without trailing blanks (upper-cased for the upper-case index). Lookups
  // take views, so finding a record's entry copies nothing.
  struct KeyView {
    std::string_view name;
    std::string_view bbs;
  };
  struct Key {
    std::string name;
    std::string bbs;
    operator KeyView() const { return {name, bbs}; }
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(KeyView key) const;
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(KeyView a, KeyView b) const { return a.name == b.name && a.bbs == b.bbs; }
  };
  using KeyMap = std::unordered_map<Key, KeySlot, KeyHash, KeyEqual>;
  // Lowest points first; of equal points the one furthest down the table first.
  struct LowestFirst {
    bool operator()(const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) const {
      return a.first < b.first || (a.first == b.first && a.second > b.second);
    }
  };

  void Rebuild();
  void Index(size_t i);
  void Unindex(size_t i);
  static Key ExactKey(const StandingsEntry& entry);
  static Key UpperKey(const StandingsEntry& entry);
  static void AddKey(KeyMap& map, Key key, size_t i);
  void RemoveKey(KeyMap& map, const Key& key, size_t i, bool upper);

  size_t capacity_;
  std::vector<StandingsEntry> entries_;
  KeyMap exact_;
  KeyMap upper_;
  std::set<std::pair<double, size_t>, LowestFirst> by_points_;
};

}  // namespace scorlink

#endif  // SCORLINK_STANDINGS_TABLE_H_
