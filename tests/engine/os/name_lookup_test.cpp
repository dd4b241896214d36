// Name look-ups in the background, read on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/os/name_lookup.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;

class NameLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::use_loopback_only(); }
};

TEST_F(NameLookupTest, LocalhostResolvesInTheBackground) {
  engine::os::NameLookup lookup("localhost");
  EXPECT_EQ(lookup.address_text() == "none", !lookup.is_done());  // "none" until it is done
  // Polls up to 5000 times with a sleep of at least 1 ms between, leaving as soon as the look-up
  // finishes.
  for (int i = 0; i < 5000 && !lookup.is_done(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(lookup.is_done());
  // An assertion, because the next line dereferences the optional and must not run when it is
  // empty.
  ASSERT_TRUE(lookup.address());
  EXPECT_TRUE(lookup.address()->is_loopback());
}

TEST_F(NameLookupTest, AnAbandonedLookUpEndsQuietly) {
  { engine::os::NameLookup dropped("localhost"); }
  // The look-up above is destroyed at its closing brace, before this one starts. An empty name is
  // finished at once and reads as "none".
  engine::os::NameLookup empty("");
  EXPECT_TRUE(empty.is_done());
  EXPECT_EQ(empty.address_text(), "none");
}

}  // namespace
