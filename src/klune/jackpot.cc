/*
 * Keeps one shared jackpot value in a fixed 58-byte record at the start of a file. The codec pair
 * turns a JackpotRecord into bytes and back; a short input reads as if padded with zeros.
 * JackpotStore holds the open file. Every method after Open runs through Update, which locks the
 * record's bytes, reads, applies a change and writes the record back. Open must come first: Read
 * and Update throw while no file is held.
 */
#include "klune/jackpot.h"

#include <cmath>

#include "klune/little_endian.h"
#include "klune/shared_file.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"

namespace klune {

namespace {

// Distinct values for the three places below that can fail: opening, locking, and use before Open.
constexpr int kLineOpen = 1401;
constexpr int kLineLock = 1402;
constexpr int kLineNotOpen = 1403;

}  // namespace

std::string EncodeJackpotRecord(const JackpotRecord& record) {
  std::string out(kJackpotRecordSize, '\0');
  EncodeDouble(out, 0, record.JackpotPoints);
  // Reserved is padded with zeros when shorter than 50 bytes and cut when longer, so the output is
  // always exactly 58 bytes.
  for (size_t i = 0; i < 50; ++i)
    out[8 + i] = i < record.Reserved.size() ? record.Reserved[i] : '\0';
  return out;
}

JackpotRecord DecodeJackpotRecord(std::string_view bytes) {
  // Bytes past the record are dropped and missing ones become zero, so an empty input decodes to 0
  // points.
  std::string full(bytes.substr(0, kJackpotRecordSize));
  full.resize(kJackpotRecordSize, '\0');
  JackpotRecord record;
  record.JackpotPoints = DecodeDouble(full, 0);
  record.Reserved = full.substr(8, 50);
  return record;
}

JackpotStore::JackpotStore(platform::LockWait* wait) : wait_(wait) {}

JackpotStore::~JackpotStore() = default;

void JackpotStore::Open() {
  file_ = std::make_unique<SharedFile>(kJackpotFileName, kLineOpen);
  Update([](double value) {
    // NaN and infinity fail isfinite, so a damaged value is replaced by the floor, just as 42
    // would be.
    return std::isfinite(value) && value >= kJackpotFloor ? value : kJackpotFloor;
  });
}

void JackpotStore::Close() { file_.reset(); }

JackpotRecord JackpotStore::Update(const std::function<double(double)>& change,
                                   const std::function<void()>& along) {
  if (!file_)
    throw platform::RuntimeError(platform::DosError::kBadFileNumber, kLineNotOpen,
                                 "jackpot file not open");
  RangeLock lock(*file_, 0, static_cast<off_t>(kJackpotRecordSize), wait_, kLineLock);
  JackpotRecord record = DecodeJackpotRecord(file_->ReadAt(0, kJackpotRecordSize));
  record.JackpotPoints = change(record.JackpotPoints);
  // This runs after the change but before the write. If it throws, WriteAt is never reached and
  // the file keeps its old value.
  if (along) along();
  // Only the record's 58 bytes at offset 0 are written, so any bytes after them stay as they were.
  file_->WriteAt(0, EncodeJackpotRecord(record));
  return record;
}

double JackpotStore::Read() {
  if (!file_)
    throw platform::RuntimeError(platform::DosError::kBadFileNumber, kLineNotOpen,
                                 "jackpot file not open");
  RangeLock lock(*file_, 0, static_cast<off_t>(kJackpotRecordSize), wait_, kLineLock);
  return DecodeJackpotRecord(file_->ReadAt(0, kJackpotRecordSize)).JackpotPoints;
}

double JackpotStore::Add(double points, const std::function<void()>& along) {
  return Update([points](double value) { return value + points; }, along).JackpotPoints;
}

double JackpotStore::Collect() {
  double collected = 0;
  // The value read is captured for the caller while the floor is what gets stored.
  Update([&collected](double value) {
    collected = value;
    return kJackpotFloor;
  });
  return collected;
}

}  // namespace klune
