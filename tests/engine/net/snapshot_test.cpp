// The parts of the snapshot model on their own: the bit codes, a snapshot written as the
// differences from a baseline and read back over the receiver's copy of it, the buffer that
// shows a remote object a little in the past, and the reading of another peer's timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/net/bit_stream.h"
#include "engine/net/clock_sync.h"
#include "engine/net/network_pose.h"
#include "engine/net/snapshot.h"

namespace {

using namespace engine;
using namespace engine::net;

TEST(BitStream, CodesRoundTripAtTheirEdgesAndReadersRefuseWhatCannotBe) {
  BitWriter w;
  const std::vector<std::uint32_t> unsigned_values{0, 1, 2, 3, 7, 8, 255, 256, 65535, 1u << 31, 0xFFFFFFFFu};
  const std::vector<std::int32_t> signed_values{0, 1, -1, 63, -64, 1 << 20, INT32_MAX, INT32_MIN};
  for (int k : {0, 3, 10})
    for (std::uint32_t v : unsigned_values) w.write_unsigned(v, k);
  for (std::int32_t v : signed_values) w.write_signed(v, 2);
  w.write_bits(0xABCDE, 20);
  BitReader r(w.bytes());
  for (int k : {0, 3, 10})
    for (std::uint32_t v : unsigned_values) {
      std::uint32_t got = 1;
      ASSERT_TRUE(r.read_unsigned(got, k));
      EXPECT_EQ(got, v) << "order " << k;
    }
  for (std::int32_t v : signed_values) {
    std::int32_t got = 1;
    ASSERT_TRUE(r.read_signed(got, 2));
    EXPECT_EQ(got, v);
  }
  std::uint32_t bits = 0;
  ASSERT_TRUE(r.read_bits(bits, 20));
  EXPECT_EQ(bits, 0xABCDEu);
  EXPECT_TRUE(r.at_end());

  // Small values are short: a run of zeros costs a bit each.
  BitWriter zeros;
  for (int i = 0; i < 16; ++i) zeros.write_unsigned(0);
  EXPECT_EQ(zeros.bytes().size(), 2u);

  // A code that would need more than 32 bits, and one cut short, fail the reader for good.
  const std::vector<std::vector<std::uint8_t>> bad{{0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, {0x01}, {}};
  for (const auto& bytes : bad) {
    BitReader b(bytes);
    std::uint32_t v = 0;
    EXPECT_FALSE(b.read_unsigned(v));
    EXPECT_FALSE(b.ok());
    EXPECT_FALSE(b.read_bits(v, 1));
  }
}

ObjectSnapshot tank(Vec3 at, float yaw, int health) {
  ObjectSnapshot o;
  o.pose = quantize(at, Quat::euler({0, yaw, 0}));
  o.fields = {{{std::uint8_t(health)}, {3}, {0}}, {}};  // a tally with three fields, a behaviour without
  return o;
}

TEST(Snapshot, DifferencesFromTheBaselineReadBackExactlyAndWhatDidNotChangeCostsNothing) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> step(-0.6f, 0.6f);
  SnapshotObjects sent;
  for (std::uint32_t id = 1; id <= 25; ++id) sent[id] = tank({float(id) * 4, 0.5f, 0}, float(id) * 10, 100);
  SnapshotObjects held;  // the receiver's copy of the baseline
  const SnapshotObjects* baseline = nullptr;
  std::uint32_t baseline_tick = 0;
  for (std::uint32_t tick = 1; tick <= 60; ++tick) {
    SnapshotObjects now = sent;
    for (auto& [id, o] : now) {
      if (id % 5 == 0) continue;  // some stand still
      const Vec3 p = position_of(*o.pose) + Vec3(step(random), 0, step(random));
      o.pose = quantize(p, rotation_of(*o.pose) * Quat::euler({0, 2, 0}));
    }
    if (tick % 10 == 0) now[3].fields[0][0] = {std::uint8_t(100 - tick)};
    if (tick == 30) now[41] = tank({1, 2, 3}, 0, 100);  // a new object comes whole
    BitWriter w;
    write_snapshot(w, {tick, baseline_tick, 1, 5}, now, baseline, {});
    BitReader r(w.bytes());
    SnapshotHeader header;
    ASSERT_TRUE(read_snapshot_header(r, header));
    EXPECT_EQ(header.tick, tick);
    EXPECT_EQ(header.baseline, baseline_tick);
    ReadSnapshot read;
    ASSERT_EQ(read_snapshot_body(r, baseline ? &held : nullptr, read), "");
    ASSERT_EQ(read.objects, now) << "tick " << tick;
    if (baseline) {
      for (const auto& m : read.mentioned) EXPECT_NE(m.net_id % 5, 0u) << "a still object was sent at tick " << tick;
    }
    if (tick == 20) {
      // 20 moving tanks, against the tick before: a few bytes each.
      EXPECT_LT(w.bytes().size(), 20u * 7);
    }
    sent = now;
    held = read.objects;
    baseline = &sent;
    baseline_tick = tick;
  }
  // Without a baseline everything goes whole; with an identical one nothing does.
  BitWriter whole, nothing;
  write_snapshot(whole, {61, 0, 1, 0}, sent, nullptr, {});
  write_snapshot(nothing, {61, 60, 1, 0}, sent, &sent, {});
  EXPECT_GT(whole.bytes().size(), 25u * 8);
  EXPECT_LT(nothing.bytes().size(), 8u);
}

TEST(Snapshot, MalformedMessagesAreRefusedWithAReason) {
  SnapshotObjects baseline{{5, tank({0, 0, 0}, 0, 100)}};
  auto body = [](auto&& fill) {
    BitWriter w;
    fill(w);
    return std::vector<std::uint8_t>(w.bytes().begin(), w.bytes().end());
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool with_baseline;
  };
  const std::vector<Case> cases{
      {"cut short", body([](BitWriter& w) { w.write_unsigned(2, 3); }), false},
      {"an unknown flag",
       body([](BitWriter& w) {
         w.write_unsigned(1, 3);
         w.write_unsigned(5, 4);
         w.write_bits(8, 4);
       }),
       true},
      {"a change of a pose it never had",
       body([](BitWriter& w) {
         w.write_unsigned(1, 3);
         w.write_unsigned(9, 4);
         w.write_bits(1, 4);
         w.write_bit(false);  // a change, not whole
       }),
       true},
      {"too many objects", body([](BitWriter& w) { w.write_unsigned(1u << 20, 3); }), false},
      {"bytes left over",
       body([](BitWriter& w) {
         w.write_unsigned(0, 3);
         w.write_unsigned(0, 0);
         w.write_bits(0xFF, 8);
       }),
       false},
  };
  for (const Case& c : cases) {
    BitReader r(c.bytes);
    ReadSnapshot read;
    EXPECT_NE(read_snapshot_body(r, c.with_baseline ? &baseline : nullptr, read), "") << c.what;
  }
}

TEST(PoseBuffer, ShowsBetweenPosesCarriesOnAWhileAndBlendsCorrectionsIn) {
  NetworkPose pose;
  for (int i = 0; i <= 3; ++i) pose.add_sample(i * 0.1, {{float(i), 0, 0}, Quat::identity()});
  EXPECT_NEAR(pose.sample_at(0.15)->position.x, 1.5f, 1e-5f);
  EXPECT_NEAR(pose.sample_at(-1)->position.x, 0.0f, 1e-5f);
  // Past the newest (0.3 s): on along the last motion, then held after kMaxExtrapolation.
  EXPECT_NEAR(pose.sample_at(0.4)->position.x, 4.0f, 1e-4f);
  EXPECT_NEAR(pose.sample_at(0.3 + kMaxExtrapolation)->position.x, 3.0f + 10 * float(kMaxExtrapolation), 1e-3f);
  EXPECT_NEAR(pose.sample_at(2.0)->position.x, pose.sample_at(0.3 + kMaxExtrapolation)->position.x, 1e-5f);

  // Shown at 0.45 it was carried on to 4.5; then a late pose says it stopped at 3: what is shown
  // does not jump, and comes to the new path within the blend.
  double t = 0.45;
  const float before = pose.shown(t, 0)->position.x;
  pose.add_sample(0.4, {{3, 0, 0}, Quat::identity()}, t);
  EXPECT_NEAR(pose.shown(t, 0)->position.x, before, 1e-4f);
  float last = before;
  for (int frame = 0; frame < 24; ++frame) {
    t += 1.0 / 60;
    const float x = pose.shown(t, 1.0 / 60)->position.x;
    EXPECT_LT(std::fabs(x - last), 0.35f) << "frame " << frame;
    last = x;
  }
  EXPECT_NEAR(last, pose.sample_at(t)->position.x, 0.05f);

  // A respawn far away is shown there at once.
  pose.add_sample(0.5, {{40, 0, 0}, Quat::identity()}, t);
  EXPECT_NEAR(pose.shown(t, 0)->position.x, pose.sample_at(t)->position.x, 1e-4f);
}

TEST(StampClock, FollowsTheLeastDelayedAndShowsTwoIntervalsAndTheJitterBehindNeverGoingBack) {
  StampClock clock(1.0 / 30);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> jitter(0, 0.02);
  constexpr double kSkew = 5.0, kDelay = 0.05;  // the other's clock is 5 s ahead; 50 ms on the way
  double shown = -1e9, local = 0;
  for (int tick = 0; tick < 300; ++tick) {
    const double stamp = tick / 30.0 + kSkew;
    local = stamp - kSkew + kDelay + jitter(random);
    clock.heard(stamp, local);
    for (int frame = 0; frame < 2; ++frame) {
      const double now = local + frame / 60.0;
      const double s = clock.shown_time(now, 1.0 / 60);
      EXPECT_GE(s, shown);
      shown = s;
    }
  }
  EXPECT_NEAR(clock.newest(local) - local, kSkew - kDelay, 0.005);
  EXPECT_NEAR(clock.jitter(), 0.018, 0.004);
  EXPECT_NEAR(clock.delay(), clock.target_delay(), 1e-9);
  EXPECT_NEAR(clock.delay(), 2 / 30.0 + clock.jitter() + 0.01, 1e-9);
  // The newest stamp that has come is at least one interval ahead of the moment shown.
  EXPECT_LT(shown, 299 / 30.0 + kSkew - 1 / 30.0);
}

}  // namespace
