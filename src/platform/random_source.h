#ifndef PLATFORM_RANDOM_SOURCE_H_
#define PLATFORM_RANDOM_SOURCE_H_

#include <cstdint>
#include <random>

#include "platform/entropy.h"

namespace platform {

// Uniform values in [0, 1), seedable.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(uint64_t seed) = 0;
  // Seeds from the operating system's entropy, so that no two sessions share a sequence and
  // none can be foreseen.
  virtual void SeedFromSystem() = 0;
  virtual double Next() = 0;
};

class MersenneRandom : public RandomSource {
 public:
  MersenneRandom() : entropy_(&system_entropy_) {}
  explicit MersenneRandom(EntropySource& entropy) : entropy_(&entropy) {}
  void Seed(uint64_t seed) override { engine_.seed(seed); }
  void SeedFromSystem() override { engine_.seed(SeedFromEntropy(*entropy_)); }
  double Next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  SystemEntropy system_entropy_;
  EntropySource* entropy_;
  std::mt19937_64 engine_{5489u};
};

}  // namespace platform

#endif  // PLATFORM_RANDOM_SOURCE_H_
