#ifndef PLATFORM_RANDOM_SOURCE_H_
#define PLATFORM_RANDOM_SOURCE_H_

#include <cstdint>
#include <random>

namespace platform {

// Uniform values in [0, 1), seedable.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(uint64_t seed) = 0;
  virtual double Next() = 0;
};

class MersenneRandom : public RandomSource {
 public:
  void Seed(uint64_t seed) override { engine_.seed(seed); }
  double Next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937_64 engine_{5489u};
};

}  // namespace platform

#endif  // PLATFORM_RANDOM_SOURCE_H_
