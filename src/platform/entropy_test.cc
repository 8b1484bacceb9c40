#include "platform/entropy.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/random_source.h"

namespace platform {
namespace {

// Entropy that hands out chosen bytes and counts the requests.
class CountingEntropy : public EntropySource {
 public:
  explicit CountingEntropy(uint8_t fill, bool available = true)
      : fill_(fill), available_(available) {}
  bool Fill(std::span<uint8_t> out) override {
    ++calls;
    asked += out.size();
    if (!available_) return false;
    for (uint8_t& b : out) b = fill_;
    return true;
  }
  int calls = 0;
  size_t asked = 0;

 private:
  uint8_t fill_;
  bool available_;
};

std::vector<double> Draw(RandomSource& r, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(r.Next());
  return out;
}

TEST(EntropyTest, TheGeneratorIsSeededFromTheSystemsEntropy) {
  CountingEntropy one(0x11), same(0x11), other(0x22);
  MersenneRandom a(one), b(same), c(other);
  a.SeedFromSystem();
  b.SeedFromSystem();
  c.SeedFromSystem();
  EXPECT_EQ(one.calls, 1);
  EXPECT_EQ(one.asked, 8u);
  // The sequence is the entropy's: the same bytes give the same dice, others other dice.
  EXPECT_EQ(Draw(a, 20), Draw(b, 20));
  EXPECT_NE(Draw(a, 20), Draw(c, 20));
  EXPECT_EQ(SeedFromEntropy(one), 0x1111111111111111ULL);
}

TEST(EntropyTest, WithoutEntropyTheClockSeedsAndSessionsStillDiffer) {
  CountingEntropy none(0, false);
  const uint64_t first = SeedFromEntropy(none);
  const uint64_t second = SeedFromEntropy(none);
  EXPECT_EQ(none.calls, 2);
  EXPECT_NE(first, second);  // nanoseconds apart
}

// Two doors started in the same second: nothing of the clock goes into the seed, so their
// dice differ (twenty equal rolls by chance would be one in 8^20).
TEST(EntropyTest, TwoSessionsStartedTogetherRollDifferentDice) {
  SystemEntropy system;
  uint8_t probe[8];
  ASSERT_TRUE(system.Fill(probe));  // getrandom answers on this system
  MersenneRandom a, b;
  a.SeedFromSystem();
  b.SeedFromSystem();
  std::vector<int> faces_a, faces_b;
  for (int i = 0; i < 20; ++i) {
    faces_a.push_back(static_cast<int>(a.Next() * 8) + 1);
    faces_b.push_back(static_cast<int>(b.Next() * 8) + 1);
  }
  EXPECT_NE(faces_a, faces_b);
}

}  // namespace
}  // namespace platform
