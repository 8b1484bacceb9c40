// libFuzzer target: any bytes as a TOPIBBS.SCO line. Reading never fails, and whatever was
// read is written back in a form that reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scorlink/winner_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  scorlink::WinnerValues v = scorlink::ParseWinnerLine(line);
  scorlink::WinnerValues back = scorlink::ParseWinnerLine(scorlink::FormatWinnerLine(v));
  if (back.Month != v.Month || back.Name != v.Name || back.Bbs != v.Bbs ||
      back.ProcessedFlag != v.ProcessedFlag) {
    std::abort();
  }
  if (v.Points == std::floor(v.Points) && back.Points != v.Points) std::abort();
  return 0;
}
