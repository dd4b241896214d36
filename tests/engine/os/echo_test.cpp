// ICMP echo to loopback: a time where the system allows echoes, -1 where it does not.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/os/echo.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;

class EchoTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::use_loopback_only(); }
};

TEST_F(EchoTest, AnEchoToLoopbackIsAnswered) {
  engine::os::EchoRequest echo("127.0.0.1");
  for (int i = 0; i < 3000 && !echo.is_done(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(echo.is_done());
  if (engine::os::EchoRequest::system_allows_echo()) {
    EXPECT_GE(echo.time_ms(), 0);
    EXPECT_LT(echo.time_ms(), 1000);
  } else {
    EXPECT_EQ(echo.time_ms(), -1);
  }
}

TEST_F(EchoTest, AnAddressThatIsNotOneFailsAtOnce) {
  for (const char* address : {"none", "", "300.1.1.1"}) {
    engine::os::EchoRequest echo(address);
    EXPECT_TRUE(echo.is_done()) << address;
    EXPECT_EQ(echo.time_ms(), -1) << address;
  }
  // Dropped while it runs: the worker ends at once.
  engine::os::EchoRequest dropped("127.0.0.1", std::chrono::milliseconds(5000));
}

}  // namespace
