#ifndef KLUNE_PLAYER_FILE_H_
#define KLUNE_PLAYER_FILE_H_

// KLUNE.USR as several nodes share it. Every operation opens the file, does its work and
// closes it again. Each record write holds a lock of exactly that record's 52 bytes; reads of
// many records go through the file in blocks of whole records, each block read under one lock
// of its bytes, so no record is ever read while another node is half-way through writing it,
// and a search of 100,000 players costs a few dozen reads and locks instead of 100,000.
//
// Every lock is taken whatever the drop file says about record locking, and every wait for
// one goes through the LockWait given at construction (a PlainLockWait when none): a lock
// another process never lets go costs a bounded wait and a platform::LockTimeout, never a
// hang.
//
// Two operations change the file's shape and take a lock of the whole file instead, so that
// nothing another node writes is lost:
//  - Add: the new record's number comes from the file length, so two nodes adding at once
//    would both pick the same number. Under the whole-file lock the length is read, the file is
//    searched for the same player (added meanwhile by another node) and the record written.
//  - ResetForNewMonth: empties the file at the first entry of a new month. Under the
//    whole-file lock it checks record 1 again; when another node has reset the file already,
//    it does nothing, so a record added after the reset is never wiped by a second reset. The
//    old month's records are handed on (to the hall of fame) while the lock is held and before
//    anything is emptied: a door ended at any moment leaves either the old file whole or the
//    month handed on. The file is truncated, not deleted, so a node that still holds it open
//    writes into the file every node sees rather than into a deleted one.
// A record is written by number only when, under its lock, it still holds the same player
// (UpdateIfOwner): a node whose record number dates from before a reset cannot overwrite the
// record another player now has at that number.
//
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "klune/player_record.h"
#include "platform/file_lock.h"

namespace klune {

class PlayerFile {
 public:
  explicit PlayerFile(platform::LockWait* wait = nullptr) : wait_(wait) {}

  // Whole records in the file.
  int RecordCount();
  // Record k (from 1); nullopt when the file holds no whole record k.
  std::optional<PlayerRecord> Read(int k);
  // All whole records in file order.
  std::vector<PlayerRecord> ReadAll();
  // One pass over the file in blocks, each read under one lock of its bytes: `visit` gets
  // each whole record's number and bytes (kPlayerRecordSize of them) in file order, until it
  // returns false or the file ends. The bytes are valid only during the call.
  void ForEachRecord(const std::function<bool(int, std::string_view)>& visit);

  struct Found {
    std::optional<PlayerRecord> first;   // record 1, when the file holds one
    int number = 0;                      // the player's record number; 0 when not found
    std::optional<PlayerRecord> record;  // the player's record
  };
  // One pass over the file up to the first record of `player_name`.
  Found Find(std::string_view player_name);

  // A write of KLUNE.USR that must go together with a change of another file (points moved
  // from the player to the jackpot): called while KLUNE.USR's lock is held, with the write of
  // the record. It takes the other file's lock, calls `write_record` and changes its own file;
  // when its lock never comes it throws before calling `write_record`, so that a wait given up
  // leaves both files as they were. It must call `write_record` at most once.
  using WriteTogether = std::function<void(const std::function<void()>& write_record)>;

  // Read-modify-write of record k under one lock of its bytes, done only when the record
  // still belongs to `player_name`; a change that leaves the bytes as they were writes
  // nothing (unless `together` is given: then the record is written through it). False when
  // the record does not belong to the player (or no longer exists); `together` is then not
  // called.
  [[nodiscard]] bool UpdateIfOwner(int k, std::string_view player_name,
                                   const std::function<void(PlayerRecord&)>& change,
                                   const WriteTogether& together = {});

  struct AddResult {
    int number = 0;      // the record's number
    bool added = false;  // false: the player already had this record; nothing was written
  };
  // Adds `record` after the last whole record (a trailing piece of a record is overwritten),
  // through `together` when it is given (not called when nothing is added).
  AddResult Add(const PlayerRecord& record, const WriteTogether& together = {});

  // When record 1 exists and its PlayMonth is a month other than `month`: calls
  // `before_emptying` with every record the file holds, then empties the file, all under one
  // lock of the whole file, and returns true. When `before_emptying` throws, the file stays as
  // it was and the exception goes on. Otherwise (another node was first, the file is empty, or
  // record 1 is too damaged to name a month) false, and nothing is called.
  // `before_emptying` must not open KLUNE.USR itself: it would wait for our own lock.
  using OldMonthStep = std::function<void(const std::vector<PlayerRecord>&)>;
  bool ResetForNewMonth(std::string_view month, const OldMonthStep& before_emptying = {});

 private:
  platform::LockWait* wait_;
};

}  // namespace klune

#endif  // KLUNE_PLAYER_FILE_H_
