/*
 * Converts between score records and table entries, and keeps the merged standings table with
 * three indexes over entries_. Two open-addressing hash indexes map a trimmed player-and-BBS key,
 * exact or in upper case, to entry positions. A set ordered lowest points first picks the entry a
 * full table gives up. Any single-entry change goes through Unindex and Index so the indexes keep
 * naming the right positions. Changes that move entries, such as a sort, a removal or a clear,
 * rebuild all three.
 */
#include "scorlink/standings_table.h"

#include <algorithm>
#include <cstring>

#include "scorlink/text_lines.h"

namespace scorlink {

// The braced values follow the field order of StandingsEntry: Bbs, Name, Points, Date, Status,
// Stem.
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

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15;

// The eight bytes of `word` with letters a to z turned to upper case, all at once: a byte
// below 0x80 whose low seven bits reach 'a' but not past 'z' loses 0x20.
uint64_t UpperWord(uint64_t word) {
  // Taking 'a' (0x61): from_a = 0x61 + 0x1F = 0x80 sets the high bit, and past_z = 0x61 + 0x05 =
  // 0x66 leaves it clear. So 0x80 is selected, shifted to 0x20 and subtracted, giving 'A'. For '{'
  // (0x7B), past_z reaches 0x80 and the byte stays. No per-byte sum passes 0xFF, so no carry
  // crosses into the next byte.
  const uint64_t low7 = word & ~kHighBits;
  const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
  const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
  const uint64_t lower = from_a & ~past_z & ~word & kHighBits;
  return word - (lower >> 2);
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

template <bool upper>
uint64_t HashText(uint64_t hash, std::string_view text) {
  // The length goes in first, so tail loads that overlap bytes already mixed cannot make texts of
  // different lengths feed identical words.
  hash = (hash ^ text.size()) * kMultiplier;
  size_t i = 0;
  auto mix = [&hash](uint64_t word) {
    if constexpr (upper) word = UpperWord(word);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    mix(word);
  }
  const size_t left = text.size() - i;
  if (left == 0) return hash;
  // The last bytes are taken as one word, in loads that may overlap bytes already taken (the
  // text's length is in the hash already): equal texts still make equal words.
  uint64_t word = 0;
  // With 11 bytes, bytes 0-7 were mixed in the loop, and the tail word is loaded from bytes 3-10.
  if (text.size() >= 8) {
    std::memcpy(&word, text.data() + text.size() - 8, 8);
  } else if (left >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, text.data() + i, 4);
    std::memcpy(&tail, text.data() + text.size() - 4, 4);
    word = head | static_cast<uint64_t>(tail) << 32;
  } else {
    for (size_t k = 0; k < left; ++k) {
      word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i + k])) << (8 * k);
    }
  }
  mix(word);
  return hash;
}

// UpperChar changes the same letters as UpperWord, so keys that compare equal in upper case also
// hash equal.
bool SameText(std::string_view a, std::string_view b, bool upper) {
  if (a.size() != b.size()) return false;
  if (!upper) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

}  // namespace

StandingsTable::KeyView StandingsTable::KeyOf(const StandingsEntry& e) {
  return KeyView{WithoutTrailingBlanks(e.Name), WithoutTrailingBlanks(e.Bbs)};
}

uint64_t StandingsTable::HashKey(KeyView key, bool upper) {
  uint64_t hash = upper ? HashText<true>(HashText<true>(0, key.name), key.bbs)
                        : HashText<false>(HashText<false>(0, key.name), key.bbs);
  // Probe uses only the low bits (hash & mask), so the high half is folded into them.
  return hash ^ (hash >> 32);
}

bool StandingsTable::SameKey(KeyView a, KeyView b, bool upper) {
  return SameText(a.name, b.name, upper) && SameText(a.bbs, b.bbs, upper);
}

size_t StandingsTable::Probe(const KeyIndex& index, KeyView key, uint64_t hash) const {
  const size_t mask = index.slots.size() - 1;
  // Reserve keeps the array at most half full, so a free slot always ends the loop.
  for (size_t pos = hash & mask;; pos = (pos + 1) & mask) {
    const Slot& slot = index.slots[pos];
    if (slot.count == 0) return pos;
    if (slot.hash == hash && SameKey(KeyOf(entries_[slot.first]), key, index.upper)) return pos;
  }
}

std::optional<size_t> StandingsTable::Find(const KeyIndex& index, KeyView key) const {
  // This check skips probing when nothing is indexed.
  if (index.used == 0) return std::nullopt;
  const Slot& slot = index.slots[Probe(index, key, HashKey(key, index.upper))];
  if (slot.count == 0) return std::nullopt;
  return slot.first;
}

std::optional<size_t> StandingsTable::FindExact(std::string_view name, std::string_view bbs) const {
  return Find(exact_, KeyView{WithoutTrailingBlanks(name), WithoutTrailingBlanks(bbs)});
}

std::optional<size_t> StandingsTable::FindUpper(std::string_view name, std::string_view bbs) const {
  return Find(upper_, KeyView{WithoutTrailingBlanks(name), WithoutTrailingBlanks(bbs)});
}

bool StandingsTable::Admits(double points) const {
  if (capacity_ == 0) return false;
  if (entries_.size() < capacity_) return true;
  // The first element of by_points_ is the lowest entry, and the last of equal ones. A new entry
  // with equal points is not admitted.
  return entries_[by_points_.begin()->second].Points < points;
}

void StandingsTable::Update(size_t i, double points, std::string_view date, std::string_view bbs) {
  StandingsEntry& entry = entries_[i];
  // The pair is erased under the old points, because the set is ordered by them. The key indexes
  // stay as they are, since the new BBS name may differ only in trailing blanks, which keys leave
  // out.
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
  // The lowest entry is replaced in place, so no other position moves. It is unindexed before its
  // strings are moved out, because RemoveKey reads its key.
  size_t lowest = by_points_.begin()->second;
  Unindex(lowest);
  StandingsEntry left_out = std::move(entries_[lowest]);
  entries_[lowest] = std::move(entry);
  Index(lowest);
  return left_out;
}

void StandingsTable::SortByPoints() {
  // Sorting moves entries to new positions, so every index is rebuilt afterwards.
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
  for (KeyIndex* index : {&exact_, &upper_}) {
    index->slots.clear();
    index->used = 0;
    // With capacity 1000 and fewer entries, 1000 keys are reserved: 16 doubles until it reaches
    // 2000, giving 2048 slots.
    Reserve(*index, std::max(entries_.size(), std::min<size_t>(capacity_, 4096)));
  }
  by_points_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) Index(i);
}

void StandingsTable::Reserve(KeyIndex& index, size_t keys) {
  size_t size = 16;
  while (size < 2 * keys) size *= 2;
  // The array never shrinks here. Rebuild empties it first, so it is reallocated at the computed
  // size.
  if (size <= index.slots.size()) return;
  std::vector<Slot> old = std::move(index.slots);
  index.slots.assign(size, Slot{});
  const size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.count == 0) continue;
    // Old keys are all distinct, so each one is placed by its stored hash alone, without comparing
    // keys.
    size_t pos = slot.hash & mask;
    while (index.slots[pos].count != 0) pos = (pos + 1) & mask;
    index.slots[pos] = slot;
  }
}

void StandingsTable::AddKey(KeyIndex& index, size_t i) {
  Reserve(index, index.used + 1);
  const KeyView key = KeyOf(entries_[i]);
  const uint64_t hash = HashKey(key, index.upper);
  Slot& slot = index.slots[Probe(index, key, hash)];
  if (slot.count == 0) {
    slot = Slot{hash, static_cast<uint32_t>(i), 1};
    ++index.used;
    return;
  }
  // An entry appended into a replaced position may sit before the key's current first one, so the
  // smaller position is kept.
  slot.first = std::min(slot.first, static_cast<uint32_t>(i));
  ++slot.count;
}

// Removes entry `i` from its key's slot; when it was the first of several entries of that
// key, the next one is looked up (duplicates are rare: only the local file's may leave some).
// A slot left empty is filled from the slots after it that belong before it, so that every
// probe still reaches its key without meeting a free slot first.
void StandingsTable::RemoveKey(KeyIndex& index, size_t i) {
  if (index.used == 0) return;
  const KeyView key = KeyOf(entries_[i]);
  const size_t pos = Probe(index, key, HashKey(key, index.upper));
  Slot& slot = index.slots[pos];
  if (slot.count == 0) return;
  if (--slot.count > 0) {
    if (slot.first != i) return;
    // The next holder of the key is found by a linear scan of the entries, which this branch alone
    // runs.
    for (size_t j = 0; j < entries_.size(); ++j) {
      if (j != i && SameKey(KeyOf(entries_[j]), key, index.upper)) {
        slot.first = static_cast<uint32_t>(j);
        return;
      }
    }
    return;
  }
  --index.used;
  const size_t mask = index.slots.size() - 1;
  size_t hole = pos;
  for (size_t next = (hole + 1) & mask; index.slots[next].count != 0; next = (next + 1) & mask) {
    const size_t home = index.slots[next].hash & mask;
    // The entry at next moves into the hole only if its home is not between the hole and next.
    // With mask 15, hole 3 and next 5: a home of 2 gives 3 >= 2, so it moves; a home of 4 gives 1
    // < 2, so it stays.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      index.slots[hole] = index.slots[next];
      hole = next;
    }
  }
  // The last hole left after the shifting becomes free.
  index.slots[hole] = Slot{};
}

void StandingsTable::Index(size_t i) {
  AddKey(exact_, i);
  AddKey(upper_, i);
  by_points_.insert({entries_[i].Points, i});
}

void StandingsTable::Unindex(size_t i) {
  RemoveKey(exact_, i);
  RemoveKey(upper_, i);
  // The pair is erased with the entry's current points, so Unindex must run before those points
  // change.
  by_points_.erase({entries_[i].Points, i});
}

}  // namespace scorlink
