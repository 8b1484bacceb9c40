#ifndef KLUNE_JACKPOT_H_
#define KLUNE_JACKPOT_H_

// The jackpot every node shares: the file "Jackpot" in the current directory, one 58-byte
// record.
//
// offset width field
//    0     8  JackpotPoints  IEEE 754 double, little-endian; never below 100 after Open
//    8    50  reserved       not interpreted; written back exactly as read
//
// Every change is a read-modify-write of record 1 under a lock of its 58 bytes, taken whatever
// the drop file says about record locking, so each node's change lands on the value the last
// node wrote. A wait for the lock goes through the LockWait given at construction and ends in
// a platform::LockTimeout when the lock never comes, with the file as it was.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace klune {

inline constexpr size_t kJackpotRecordSize = 58;
inline constexpr double kJackpotFloor = 100;
inline constexpr char kJackpotFileName[] = "Jackpot";

struct JackpotRecord {
  double JackpotPoints = 0;
  std::string Reserved = std::string(50, '\0');
};

// Exactly kJackpotRecordSize bytes.
std::string EncodeJackpotRecord(const JackpotRecord& record);
// A short (or empty) record reads as if the missing bytes were zero: a missing file is 0.
JackpotRecord DecodeJackpotRecord(std::string_view bytes);

class SharedFile;

class JackpotStore {
 public:
  explicit JackpotStore(platform::LockWait* wait = nullptr);
  ~JackpotStore();

  // Opens the file (created when missing) and raises a value below the floor to it. A value
  // that is not a finite number (a damaged file) counts as below the floor.
  void Open();
  void Close();
  bool is_open() const { return file_ != nullptr; }

  // The value now, read under the lock.
  double Read();
  // Adds points; returns the new value. `along`, when given, is called under the jackpot's
  // lock before the new value is written: a change of another file that must go with this
  // one. When it throws, the jackpot stays as it was.
  double Add(double points, const std::function<void()>& along = {});
  // Hands over the jackpot and resets it to the floor; returns the value collected.
  double Collect();

 private:
  // Locked read-modify-write; `change` gets the value read and returns the value to store.
  JackpotRecord Update(const std::function<double(double)>& change,
                       const std::function<void()>& along = {});

  platform::LockWait* wait_;
  std::unique_ptr<SharedFile> file_;
};

}  // namespace klune

#endif  // KLUNE_JACKPOT_H_
