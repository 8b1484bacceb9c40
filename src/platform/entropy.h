#ifndef PLATFORM_ENTROPY_H_
#define PLATFORM_ENTROPY_H_

#include <cstdint>
#include <span>

namespace platform {

// Unpredictable bytes from the operating system.
class EntropySource {
 public:
  virtual ~EntropySource() = default;
  // Fills `out` completely; false when the system has no entropy to give.
  virtual bool Fill(std::span<uint8_t> out) = 0;
};

// getrandom(2), without blocking: a system whose pool is not ready yet gives none.
class SystemEntropy : public EntropySource {
 public:
  bool Fill(std::span<uint8_t> out) override;
};

// A 64-bit seed from `entropy`. When it gives none, the seed is made from the wall and
// monotonic clocks in nanoseconds and the process id, and the fallback is logged to syslog
// (once per process).
uint64_t SeedFromEntropy(EntropySource& entropy);

}  // namespace platform

#endif  // PLATFORM_ENTROPY_H_
