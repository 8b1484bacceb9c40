/*
 * Fills buffers with random bytes from the kernel without blocking, and builds 64-bit seeds from
 * eight of them; where the system gives none, the seed is mixed from two clocks and the process id
 * instead.
 */
#include "platform/entropy.h"

#include <sys/random.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

bool SystemEntropy::Fill(std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size()) {
    // A short read is resumed at `got`; GRND_NONBLOCK makes an unready pool fail here instead of
    // waiting.
    ssize_t n = getrandom(out.data() + got, out.size() - got, GRND_NONBLOCK);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// splitmix64's finaliser: spreads every input bit over the whole value.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t Nanoseconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

std::atomic<bool> fallback_logged{false};

}  // namespace

uint64_t SeedFromEntropy(EntropySource& entropy) {
  uint8_t bytes[8] = {};
  if (entropy.Fill(bytes)) {
    uint64_t seed = 0;
    // The first byte ends up highest: bytes 01 02 … 08 give 0x0102030405060708.
    for (uint8_t b : bytes) seed = (seed << 8) | b;
    return seed;
  }
  // exchange lets only the first fallback in the process log, even across threads.
  if (!fallback_logged.exchange(true)) {
    syslog(LOG_USER | LOG_WARNING,
           "klune: no entropy from the system; dice seeded from the clock instead");
  }
  return Mix(Nanoseconds(CLOCK_REALTIME) ^ Mix(Nanoseconds(CLOCK_MONOTONIC)) ^
             Mix(static_cast<uint64_t>(getpid())));
}

}  // namespace platform
