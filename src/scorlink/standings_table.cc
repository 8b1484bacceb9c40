#include "scorlink/standings_table.h"

#include <algorithm>

#include "scorlink/text_lines.h"

namespace scorlink {

namespace {

std::string Key(const std::string& name, const std::string& bbs) {
  std::string n = scoreboard::TrimTrailingBlanks(name);
  std::string b = scoreboard::TrimTrailingBlanks(bbs);
  return std::to_string(n.size()) + ':' + n + b;
}

std::string UpperKey(const std::string& name, const std::string& bbs) {
  return Key(UpperCase(name), UpperCase(bbs));
}

}  // namespace

StandingsEntry EntryFromRecord(const scoreboard::ScoreRecord& r) {
  return StandingsEntry{r.EntryBbs,  r.EntryName,   r.EntryScore,
                        r.EntryDate, r.EntryStatus, r.EntryStem};
}

scoreboard::ScoreRecord RecordFromEntry(const StandingsEntry& e) {
  scoreboard::ScoreRecord r;
  r.EntryBbs = e.Bbs;
  r.EntryName = e.Name;
  r.EntryScore = e.Points;
  r.EntryStem = e.Stem;
  r.EntryDate = e.Date;
  r.EntryStatus = e.Status;
  return r;
}

std::optional<size_t> StandingsTable::FindExact(const std::string& name,
                                                const std::string& bbs) const {
  auto it = exact_.find(Key(name, bbs));
  if (it == exact_.end()) return std::nullopt;
  return it->second.first;
}

std::optional<size_t> StandingsTable::FindUpper(const std::string& name,
                                                const std::string& bbs) const {
  auto it = upper_.find(UpperKey(name, bbs));
  if (it == upper_.end()) return std::nullopt;
  return it->second.first;
}

void StandingsTable::Update(size_t i, double points, const std::string& date,
                            const std::string& bbs) {
  StandingsEntry& entry = entries_[i];
  by_points_.erase({entry.Points, i});
  entry.Points = points;
  entry.Date = date;
  entry.Bbs = bbs;
  by_points_.insert({entry.Points, i});
}

std::optional<StandingsEntry> StandingsTable::Append(StandingsEntry entry) {
  if (capacity_ == 0) return entry;
  if (entries_.size() < capacity_) {
    entries_.push_back(std::move(entry));
    Index(entries_.size() - 1);
    return std::nullopt;
  }
  size_t lowest = by_points_.begin()->second;
  if (!(entries_[lowest].Points < entry.Points)) return entry;
  Unindex(lowest);
  StandingsEntry left_out = std::move(entries_[lowest]);
  entries_[lowest] = std::move(entry);
  Index(lowest);
  return left_out;
}

void StandingsTable::SortByPoints() {
  std::stable_sort(
      entries_.begin(), entries_.end(),
      [](const StandingsEntry& a, const StandingsEntry& b) { return a.Points > b.Points; });
  Rebuild();
}

void StandingsTable::Clear() {
  entries_.clear();
  Rebuild();
}

void StandingsTable::Rebuild() {
  exact_.clear();
  upper_.clear();
  by_points_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) Index(i);
}

void StandingsTable::AddKey(KeyMap& map, const std::string& key, size_t i) {
  auto [it, added] = map.try_emplace(key, KeySlot{i, 1});
  if (!added) {
    it->second.first = std::min(it->second.first, i);
    ++it->second.count;
  }
}

// Removes entry `i` from a key's slot; when it was the first of several entries of that key,
// the next one is looked up (duplicates are rare: only the local file's may leave some).
void StandingsTable::RemoveKey(KeyMap& map, const std::string& key, size_t i, bool upper) {
  auto it = map.find(key);
  if (it == map.end()) return;
  if (--it->second.count == 0) {
    map.erase(it);
    return;
  }
  if (it->second.first != i) return;
  for (size_t j = 0; j < entries_.size(); ++j) {
    if (j == i) continue;
    const StandingsEntry& e = entries_[j];
    if ((upper ? UpperKey(e.Name, e.Bbs) : Key(e.Name, e.Bbs)) == key) {
      it->second.first = j;
      return;
    }
  }
}

void StandingsTable::Index(size_t i) {
  AddKey(exact_, Key(entries_[i].Name, entries_[i].Bbs), i);
  AddKey(upper_, UpperKey(entries_[i].Name, entries_[i].Bbs), i);
  by_points_.insert({entries_[i].Points, i});
}

void StandingsTable::Unindex(size_t i) {
  RemoveKey(exact_, Key(entries_[i].Name, entries_[i].Bbs), i, false);
  RemoveKey(upper_, UpperKey(entries_[i].Name, entries_[i].Bbs), i, true);
  by_points_.erase({entries_[i].Points, i});
}

}  // namespace scorlink
