// The drain's participants: told once, late ones told at once, finished when all have let go.
#include <gtest/gtest.h>

#include "engine/ops/drain.h"

namespace {

struct CountingParticipant : engine::DrainParticipant {
  int told = 0;
  bool done = false;
  void begin_drain() override { ++told; }
  bool drained() const override { return done; }
};

TEST(ServerDrain, TellsEachParticipantOnceAndWaitsForAll) {
  engine::ServerDrain drain;
  CountingParticipant a, b, late;
  drain.add(&a);
  drain.add(&b);
  drain.add(&a);  // registered twice, told once
  EXPECT_FALSE(drain.begun());
  drain.begin();
  drain.begin();
  EXPECT_TRUE(drain.begun());
  EXPECT_EQ(a.told, 1);
  EXPECT_EQ(b.told, 1);
  drain.add(&late);
  EXPECT_EQ(late.told, 1);

  EXPECT_FALSE(drain.finished());
  a.done = b.done = true;
  EXPECT_FALSE(drain.finished());
  drain.remove(&late);  // gone before it let go: nothing more to wait for
  EXPECT_TRUE(drain.finished());
}

TEST(ServerDrain, AParticipantMayLeaveWhileOthersAreTold) {
  engine::ServerDrain drain;
  CountingParticipant second;
  struct Leaver : engine::DrainParticipant {
    engine::ServerDrain* drain = nullptr;
    engine::DrainParticipant* other = nullptr;
    void begin_drain() override { drain->remove(other); }
  } first;
  first.drain = &drain;
  first.other = &second;
  drain.add(&first);
  drain.add(&second);
  drain.begin();
  EXPECT_EQ(second.told, 0);
  EXPECT_TRUE(drain.finished());
}

}  // namespace
