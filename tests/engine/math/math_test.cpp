/*
 * Checks the engine's math against known results, largely through tables of inputs and expected
 * values. Rotations and matrices are judged by what they do to points and directions, within a
 * tolerance, since float trigonometry rarely lands on exact values; rounding, saturation and
 * decimal text must match exactly. The tests can run in any order: the one piece of shared state,
 * the process seed for random numbers, is set and cleared within a single test.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/math/curve.h"
#include "engine/math/mat4.h"
#include "engine/math/quat.h"
#include "engine/math/random.h"
#include "engine/math/rounding.h"
#include "engine/math/vec.h"

using namespace engine;

namespace {

void expect_vec_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Quaternions, EulerAnglesReadBackInZeroTo360) {
  // Angles come back wrapped, so -10 reads as 350 and 370 as 10. At pitch 90 yaw and roll turn
  // about the same axis and cannot be told apart; the last row expects both to read as 0 there.
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},         {{30, 45, 60}, {30, 45, 60}}, {{-10, -20, -30}, {350, 340, 330}},
      {{0, 370, 0}, {0, 10, 0}},      {{89.5f, 0, 0}, {89.5f, 0, 0}}, {{300, 200, 100}, {300, 200, 100}},
      {{90, 0, 0}, {90, 0, 0}},
  };
  for (const auto& c : cases) {
    const Vec3 e = Quat::euler(c.in).euler_angles();
    expect_vec_near(e, c.out, 2e-3f);
    // The tolerance above would let -0.001 pass for 0, or 360 for a value just under it; these
    // bounds do not.
    EXPECT_GE(e.x, 0);
    EXPECT_LT(e.x, 360);
    EXPECT_GE(e.y, 0);
    EXPECT_LT(e.y, 360);
  }
}

TEST(Quaternions, EulerOrderAppliesRollThenPitchThenYaw) {
  // Yaw 90 turns forward (+z) to +x; pitch 90 points forward down.
  expect_vec_near(Quat::euler(0, 90, 0) * Vec3::forward(), Vec3::right());
  expect_vec_near(Quat::euler(90, 0, 0) * Vec3::forward(), Vec3::down());
  // Roll first: right turns to up by roll 90, then yaw 90 leaves up alone.
  expect_vec_near(Quat::euler(0, 90, 90) * Vec3::right(), Vec3::up());
  // The rightmost factor acts first: roll 10, then pitch 20, then yaw 30.
  const Quat composed = Quat::euler(0, 30, 0) * Quat::euler(20, 0, 0) * Quat::euler(0, 0, 10);
  EXPECT_TRUE(composed == Quat::euler(20, 30, 10));
}

TEST(Quaternions, LookRotationAngleSlerpAndRotateTowards) {
  const Quat q = Quat::look_rotation(Vec3(1, 0, 1));
  expect_vec_near(q * Vec3::forward(), Vec3(1, 0, 1).normalized());
  EXPECT_NEAR(q.euler_angles().y, 45, 1e-3f);
  EXPECT_NEAR(Quat::angle(Quat::identity(), Quat::euler(0, 90, 0)), 90, 1e-3f);
  // The angle is the short way round: from 10 to 350 is 20 degrees, not 340.
  EXPECT_NEAR(Quat::angle(Quat::euler(0, 10, 0), Quat::euler(0, 350, 0)), 20, 1e-3f);
  EXPECT_NEAR(Quat::slerp(Quat::identity(), Quat::euler(0, 90, 0), 0.5f).euler_angles().y, 45, 1e-3f);
  const Quat step = Quat::rotate_towards(Quat::identity(), Quat::euler(0, 90, 0), 30);
  EXPECT_NEAR(Quat::angle(Quat::identity(), step), 30, 1e-3f);
  // A step limit of 200 exceeds the 90 degrees left, so the turn ends on the target instead of
  // passing it.
  EXPECT_TRUE(Quat::rotate_towards(Quat::identity(), Quat::euler(0, 90, 0), 200) == Quat::euler(0, 90, 0));
  // Straight up is the degenerate case: its cross product with an up axis is zero, yet the
  // rotation must still carry forward onto it.
  expect_vec_near(Quat::look_rotation(Vec3::up()) * Vec3::forward(), Vec3::up());
}

TEST(Vectors, EqualityUsesTheSquaredDifferenceBelow1e10) {
  EXPECT_TRUE(Vec3(0, 0, 0) == Vec3(0.000001f, 0, 0));
  // 0.000009 squared is 8.1e-11, under the 1e-10 limit; 0.00002 squared is 4e-10, over it.
  EXPECT_TRUE(Vec3(0, 0, 0) == Vec3(0.000009f, 0, 0));
  EXPECT_FALSE(Vec3(0, 0, 0) == Vec3(0.00002f, 0, 0));
  EXPECT_FLOAT_EQ(Vec3::angle(Vec3::forward(), Vec3::right()), 90.0f);
  // A zero vector has no direction; the angle is defined as 0 rather than the NaN a division by
  // its length would give.
  EXPECT_FLOAT_EQ(Vec3::angle(Vec3::zero(), Vec3::right()), 0.0f);
  EXPECT_EQ(Vec3::move_towards({0, 0, 0}, {10, 0, 0}, 3), Vec3(3, 0, 0));
  EXPECT_EQ(Vec3::move_towards({0, 0, 0}, {1, 0, 0}, 3), Vec3(1, 0, 0)) << "never past the target";
  EXPECT_EQ(format_float(0.1f), "0.1");
  EXPECT_EQ(to_string(Vec3(1, 2.5f, -3)), "(1, 2.5, -3)");
}

// The browser build writes floats with shortest_decimal (its standard library has no
// floating-point to_chars); it must write what to_chars writes, so that files and console
// output read the same from either build.
TEST(Vectors, ShortestDecimalWritesWhatToCharsWrites) {
  // The generic parameter keeps float and double apart, which changes the shortest text: 0.1f is
  // "0.1", but widened to double it needs "0.10000000149011612". to_chars writes no terminator, so
  // the string ends at res.ptr.
  auto to_chars_text = [](auto v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
  };
  // Several values sit where the shorter of fixed and scientific notation changes: 100000 becomes
  // "1e+05", while 1234.5678 stays as it is. The others cover the smallest and largest magnitudes
  // and the sign of zero.
  const double doubles[] = {0.1, 1.0 / 3, 100000, 1e15, 1e16, 1e21, 1e22, 123456789012345680.0, 1e-5, 0.0001, 1.5e-7,
                            5e-324, std::numeric_limits<double>::max(), -2.5, 1e100, 0.0, -0.0, 1234.5678};
  for (double d : doubles) EXPECT_EQ(shortest_decimal(d, false), to_chars_text(d)) << d;
  const float floats[] = {0.1f, 16777216.0f, 3.4e38f, 1e-45f, 1.17549435e-38f, 2.5f, -0.001f, 1e7f, 123456.79f, 0.0f};
  for (float f : floats) EXPECT_EQ(shortest_decimal(f, true), to_chars_text(f)) << f;
  // The fixed seed repeats the same values on every run. Using raw bits as numbers spreads them
  // over the whole exponent range, which drawing from an interval would not.
  std::mt19937_64 bits(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t b = bits();
    double d;
    std::memcpy(&d, &b, sizeof d);
    float f;
    const std::uint32_t b32 = std::uint32_t(b >> 17);
    std::memcpy(&f, &b32, sizeof f);
    if (std::isfinite(d)) {
      ASSERT_EQ(shortest_decimal(d, false), to_chars_text(d)) << d;
    }
    if (std::isfinite(f)) {
      ASSERT_EQ(shortest_decimal(f, true), to_chars_text(f)) << f;
    }
  }
  EXPECT_EQ(shortest_decimal(std::numeric_limits<double>::infinity(), false), "inf");
  // Standard libraries differ in how they spell a negative NaN, so the expected text comes from
  // to_chars itself.
  EXPECT_EQ(shortest_decimal(-std::numeric_limits<double>::quiet_NaN(), false), to_chars_text(-std::numeric_limits<double>::quiet_NaN()));
}

TEST(Rounding, HalvesGoToTheEvenNeighbourTruncationGoesTowardZero) {
  // Only exact ties go to the even side: 2.5 gives 2 and 3.5 gives 4, but 24.75 simply rounds to
  // 25. 1e12 does not fit an int and stops at INT32_MAX.
  const std::pair<double, int> half_even[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2},
                                              {150.5, 150}, {24.75, 25}, {2.4999, 2}, {1e12, INT32_MAX}};
  for (auto [in, out] : half_even) EXPECT_EQ(round_half_even(in), out) << in;
  // Casting NaN to an integer is undefined in C++, so the function has to settle on a result of
  // its own.
  EXPECT_EQ(round_half_even(std::nan("")), 0);
  const std::pair<double, int> trunc[] = {{2.9, 2}, {-2.9, -2}, {0.99, 0}, {-0.5, 0}};
  for (auto [in, out] : trunc) EXPECT_EQ(truncate_to_int(in), out) << in;
}

TEST(Rounding, SaturatingArithmeticHoldsAtTheEndsOfTheRange) {
  constexpr std::int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case { std::int32_t a, b, sum, difference, product; };
  // Each row gives a, b, then the clamped sum, difference and product. kMin * -1 is one past kMax,
  // so it stays at kMax; -2 - kMax is one below kMin, so it stays at kMin.
  const Case cases[] = {
      {2, 3, 5, -1, 6},
      {kMax, 1, kMax, kMax - 1, kMax},
      {kMin, -1, kMin, kMin + 1, kMax},
      {kMin, 1, kMin + 1, kMin, kMin},
      {kMax, kMax, kMax, 0, kMax},
      {kMin, kMin, kMin, 0, kMax},
      {0, kMin, kMin, kMax, 0},
      {-2, kMax, kMax - 2, kMin, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(saturating_sub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    EXPECT_EQ(saturating_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
  }
}

TEST(Curves, HermiteBetweenKeysClampedBeyondThem) {
  const Curve linear = Curve::linear(0, 0, 1, 10);
  EXPECT_FLOAT_EQ(linear.evaluate(0.5f), 5);
  EXPECT_FLOAT_EQ(linear.evaluate(-1), 0);
  EXPECT_FLOAT_EQ(linear.evaluate(1.2375f), 10) << "clamped past the last key";
  const Curve ease = Curve::ease_in_out(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(ease.evaluate(0.5f), 0.5f);
  // A Hermite curve with flat ends follows 3t² - 2t³, which is 0.028 at t = 0.1.
  EXPECT_LT(ease.evaluate(0.1f), 0.1f) << "slow start";
  EXPECT_FLOAT_EQ(Curve().evaluate(3), 0);
  EXPECT_FLOAT_EQ(Curve::constant(2).evaluate(5), 2);
}

TEST(RandomNumbers, RangesAndProcessSeed) {
  Random r(7);
  bool saw_min = false, saw_max_minus_one = false;
  for (int i = 0; i < 2000; ++i) {
    // The integer range leaves out its upper end, so 3 to 7 yields 3, 4, 5 or 6; the float range
    // below may reach its upper end.
    const int v = r.range(3, 7);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 7);
    saw_min |= v == 3;
    saw_max_minus_one |= v == 6;
    const float f = r.range(-30.0f, 30.0f);
    ASSERT_GE(f, -30.0f);
    ASSERT_LE(f, 30.0f);
  }
  EXPECT_TRUE(saw_min && saw_max_minus_one);
  // An empty range returns its lower bound.
  EXPECT_EQ(r.range(5, 5), 5);
  Random::set_process_seed(99);
  const auto a = Random::from_clock().next_u32();
  Random::set_process_seed(99);
  const auto b = Random::from_clock().next_u32();
  // Cleared before the check so that the seed does not carry over into later tests.
  Random::set_process_seed(std::nullopt);
  EXPECT_EQ(a, b);
}

TEST(Matrices, TrsInverseAndProjection) {
  const Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler(0, 90, 0), {2, 2, 2});
  // Scale, then rotation, then translation: (0, 0, 1) becomes (0, 0, 2), yaw 90 turns it to (2, 0,
  // 0), and the offset gives (3, 2, 3).
  expect_vec_near(m.transform_point({0, 0, 1}), {3, 2, 3});
  expect_vec_near(m.inverse().transform_point(m.transform_point({0.5f, -1, 4})), {0.5f, -1, 4});
  const Mat4 p = Mat4::perspective(60, 16.0f / 9, 0.3f, 100);
  // Depth runs from -1 at the near plane to 1 at the far one, after transform_point has divided by
  // w; undivided, the far point would have z = 100.
  const Vec3 near_point = p.transform_point({0, 0, 0.3f});
  const Vec3 far_point = p.transform_point({0, 0, 100});
  EXPECT_NEAR(near_point.z, -1, 1e-4f);
  EXPECT_NEAR(far_point.z, 1, 1e-4f);
}

}  // namespace
