#include "scorlink/standings_table.h"

#include <algorithm>

#include "scorlink/text_lines.h"

namespace scorlink {

StandingsEntry EntryFromRecord(const scoreboard::ScoreRecord& r) {
  return StandingsEntry{r.EntryBbs,  r.EntryName,   r.EntryScore,
                        r.EntryDate, r.EntryStatus, r.EntryStem};
}

StandingsEntry EntryFromView(const scoreboard::ScoreRecordView& r) {
  return StandingsEntry{
      std::string(r.EntryBbs),  std::string(r.EntryName),   r.EntryScore,
      std::string(r.EntryDate), std::string(r.EntryStatus), std::string(r.EntryStem)};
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

size_t StandingsTable::KeyHash::operator()(KeyView key) const {
  std::hash<std::string_view> hash;
  return hash(key.name) * 31 + hash(key.bbs);
}

StandingsTable::Key StandingsTable::ExactKey(const StandingsEntry& e) {
  return Key{std::string(WithoutTrailingBlanks(e.Name)), std::string(WithoutTrailingBlanks(e.Bbs))};
}

StandingsTable::Key StandingsTable::UpperKey(const StandingsEntry& e) {
  return Key{UpperCase(WithoutTrailingBlanks(e.Name)), UpperCase(WithoutTrailingBlanks(e.Bbs))};
}

std::optional<size_t> StandingsTable::FindExact(std::string_view name, std::string_view bbs) const {
  auto it = exact_.find(KeyView{WithoutTrailingBlanks(name), WithoutTrailingBlanks(bbs)});
  if (it == exact_.end()) return std::nullopt;
  return it->second.first;
}

std::optional<size_t> StandingsTable::FindUpper(std::string_view name, std::string_view bbs) const {
  std::string upper_name = UpperCase(WithoutTrailingBlanks(name));
  std::string upper_bbs = UpperCase(WithoutTrailingBlanks(bbs));
  auto it = upper_.find(KeyView{upper_name, upper_bbs});
  if (it == upper_.end()) return std::nullopt;
  return it->second.first;
}

bool StandingsTable::Admits(double points) const {
  if (capacity_ == 0) return false;
  if (entries_.size() < capacity_) return true;
  return entries_[by_points_.begin()->second].Points < points;
}

void StandingsTable::Update(size_t i, double points, std::string_view date, std::string_view bbs) {
  StandingsEntry& entry = entries_[i];
  by_points_.erase({entry.Points, i});
  entry.Points = points;
  entry.Date = date;
  entry.Bbs = bbs;
  by_points_.insert({entry.Points, i});
}

std::optional<StandingsEntry> StandingsTable::Append(StandingsEntry entry) {
  if (!Admits(entry.Points)) return entry;
  if (entries_.size() < capacity_) {
    if (entries_.empty()) entries_.reserve(capacity_);
    entries_.push_back(std::move(entry));
    Index(entries_.size() - 1);
    return std::nullopt;
  }
  size_t lowest = by_points_.begin()->second;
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

void StandingsTable::RemoveIf(const std::function<bool(const StandingsEntry&)>& drop) {
  std::erase_if(entries_, drop);
  Rebuild();
}

void StandingsTable::Rebuild() {
  exact_.clear();
  upper_.clear();
  by_points_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) Index(i);
}

void StandingsTable::AddKey(KeyMap& map, Key key, size_t i) {
  auto [it, added] = map.try_emplace(std::move(key), KeySlot{i, 1});
  if (!added) {
    it->second.first = std::min(it->second.first, i);
    ++it->second.count;
  }
}

// Removes entry `i` from a key's slot; when it was the first of several entries of that key,
// the next one is looked up (duplicates are rare: only the local file's may leave some).
void StandingsTable::RemoveKey(KeyMap& map, const Key& key, size_t i, bool upper) {
  auto it = map.find(key);
  if (it == map.end()) return;
  if (--it->second.count == 0) {
    map.erase(it);
    return;
  }
  if (it->second.first != i) return;
  for (size_t j = 0; j < entries_.size(); ++j) {
    if (j == i) continue;
    Key other = upper ? UpperKey(entries_[j]) : ExactKey(entries_[j]);
    if (KeyEqual()(other, key)) {
      it->second.first = j;
      return;
    }
  }
}

void StandingsTable::Index(size_t i) {
  AddKey(exact_, ExactKey(entries_[i]), i);
  AddKey(upper_, UpperKey(entries_[i]), i);
  by_points_.insert({entries_[i].Points, i});
}

void StandingsTable::Unindex(size_t i) {
  RemoveKey(exact_, ExactKey(entries_[i]), i, false);
  RemoveKey(upper_, UpperKey(entries_[i]), i, true);
  by_points_.erase({entries_[i].Points, i});
}

}  // namespace scorlink
