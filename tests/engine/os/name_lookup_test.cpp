// Name look-ups in the background, read on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/log/log.h"
#include "engine/os/name_lookup.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;

class NameLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::use_loopback_only(); }
  // Waits for the worker, generously: a loaded machine may take its time, a hang fails.
  static bool finishes(const engine::os::NameLookup& lookup) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!lookup.is_done() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    return lookup.is_done();
  }
};

TEST_F(NameLookupTest, LocalhostResolvesInTheBackground) {
  engine::os::NameLookup lookup("localhost");
  EXPECT_EQ(lookup.address_text() == "none", !lookup.is_done());  // "none" until it is done
  ASSERT_TRUE(finishes(lookup));
  ASSERT_TRUE(lookup.address());
  EXPECT_TRUE(lookup.address()->is_loopback());
}

TEST_F(NameLookupTest, AnAbandonedLookUpEndsQuietly) {
  // Workers that outlive their look-ups must touch nothing of them (the sanitizer builds
  // catch it); look-ups after them still work.
  for (int i = 0; i < 20; ++i) engine::os::NameLookup dropped("localhost");
  engine::os::NameLookup after("localhost");
  ASSERT_TRUE(finishes(after));
  ASSERT_TRUE(after.address());
  EXPECT_EQ(after.address_text(), after.address()->to_string());
}

TEST_F(NameLookupTest, WhatNeedsNoWorkerIsAnsweredAtOnce) {
  engine::LogCapture log;
  engine::os::NameLookup empty("");
  EXPECT_TRUE(empty.is_done());
  EXPECT_EQ(empty.address_text(), "none");
  engine::os::NameLookup dotted("127.0.0.9");
  ASSERT_TRUE(dotted.is_done());
  EXPECT_EQ(dotted.address_text(), "127.0.0.9");
  // Under the loopback-only switch an outside name fails at once, said in one line.
  engine::os::NameLookup outside("example.invalid");
  EXPECT_TRUE(outside.is_done());
  EXPECT_FALSE(outside.address());
  EXPECT_TRUE(log.has_error_containing("Loopback only: name look-up of example.invalid refused as unresolvable"));
}

}  // namespace
