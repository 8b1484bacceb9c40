// libFuzzer target: any bytes as a TOPIBBS.SCO line. Reading never fails, and whatever was
// read is written back as one line without control bytes that reads back as its safe form.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scorlink/winner_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  scorlink::WinnerValues v = scorlink::ParseWinnerLine(line);
  const std::string written = scorlink::FormatWinnerLine(v);
  for (char c : written) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) std::abort();
  }
  scorlink::WinnerValues back = scorlink::ParseWinnerLine(written);
  v = scorlink::LineSafeWinner(v);
  if (back.Month != v.Month || back.Name != v.Name || back.Bbs != v.Bbs ||
      back.ProcessedFlag != v.ProcessedFlag) {
    std::abort();
  }
  if (back.Points != v.Points) std::abort();
  return 0;
}
