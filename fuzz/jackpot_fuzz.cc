// libFuzzer target: any bytes as the shared jackpot file. Checked for any input:
//   - opening raises a damaged or too small value to the floor and keeps any other value;
//   - adding and collecting work on the value read, and collecting leaves the floor;
//   - the 50 reserved bytes and any bytes after the record are written back as they were.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "klune/jackpot.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::FreshDir();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteAll(klune::kJackpotFileName, bytes);
  const klune::JackpotRecord before = klune::DecodeJackpotRecord(bytes);
  const double p = before.JackpotPoints;
  const double expected = std::isfinite(p) && p >= klune::kJackpotFloor ? p : klune::kJackpotFloor;

  klune::JackpotStore store;
  store.Open();
  const double opened = store.Read();
  Check(opened == expected);
  const double added = store.Add(7);
  Check(added == opened + 7);
  Check(store.Collect() == added);
  Check(store.Read() == klune::kJackpotFloor);
  store.Close();

  klune::JackpotRecord floor = before;
  floor.JackpotPoints = klune::kJackpotFloor;
  std::string want = klune::EncodeJackpotRecord(floor);
  if (bytes.size() > want.size()) want += bytes.substr(want.size());
  Check(fuzz_support::ReadAll(klune::kJackpotFileName) == want);
  return 0;
}
