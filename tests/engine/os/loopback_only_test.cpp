// Addresses, and the loopback-only switch refusing every destination off the machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/log/log.h"
#include "engine/os/echo.h"
#include "engine/os/ipv4.h"
#include "engine/os/loopback_only.h"
#include "engine/os/name_lookup.h"
#include "engine/os/udp.h"
#include "support/engine_fixture.h"

namespace {

using engine::os::Ipv4Address;

// Checks how Ipv4Address reads, writes and classifies addresses, then how the loopback-only switch
// binds UdpSender, EchoRequest and NameLookup. The switch is an environment variable, shared by
// the whole process, so the fixture turns it on before each test. A refusal is checked twice: as a
// failed result and as a line in the captured log.
TEST(Ipv4AddressTest, ParsesOnlyFourDottedBytes) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001}, {"255.255.255.255", true, 0xFFFFFFFF}, {"0.0.0.0", true, 0},
      {"192.168.0.255", true, 0xC0A800FF}, {"256.0.0.1", false, 0}, {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0}, {"1.2.3.4 ", false, 0}, {"a.b.c.d", false, 0}, {"", false, 0},
      {"1..2.3", false, 0}, {"0001.2.3.4", false, 0}, {"none", false, 0}, {"-1.2.3.4", false, 0},
  };
  for (const Case& c : cases) {
    const auto parsed = Ipv4Address::parse(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    if (parsed && c.ok) {
      EXPECT_EQ(parsed->value, c.value) << c.text;
      // Each accepted text in the table must come back unchanged.
      EXPECT_EQ(parsed->to_string(), c.text);
    }
  }
  EXPECT_TRUE(Ipv4Address::parse("127.45.0.9")->is_loopback());
  EXPECT_FALSE(Ipv4Address::parse("128.0.0.1")->is_loopback());
  EXPECT_TRUE(Ipv4Address::parse("224.0.0.224")->is_multicast());
}

class LoopbackOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::use_loopback_only(); }
  engine::LogCapture log;
};

TEST_F(LoopbackOnlyTest, TheSwitchIsReadFromTheEnvironment) {
  EXPECT_TRUE(engine::os::loopback_only());
  ::setenv("IRONCOG_LOOPBACK_ONLY", "0", 1);
  // The change takes effect within the same process, so the variable's value is not kept from the
  // first call.
  EXPECT_FALSE(engine::os::loopback_only());
  testing_support::use_loopback_only();
  EXPECT_TRUE(engine::os::loopback_only());
}

TEST_F(LoopbackOnlyTest, SendsOffTheMachineAreRefusedWithALogLine) {
  // The outside destinations carry port 0, which the system itself refuses to send to: were
  // the switch ever broken, these lines would still send nothing off the machine.
  engine::os::UdpSender sender;
  ASSERT_TRUE(sender.is_open());
  EXPECT_FALSE(sender.send_to({*Ipv4Address::parse("192.168.0.255"), 0}, "Arena:KVN:20:Snowy:3:4:7"));
  EXPECT_TRUE(log.has_error_containing("Loopback only: refused to send UDP to 192.168.0.255:0"));
  EXPECT_FALSE(sender.send_to({*Ipv4Address::parse("10.1.2.3"), 0}, "x"));
  // True means the datagram was handed to the system, not that anyone received it; UDP does not
  // confirm delivery.
  EXPECT_TRUE(sender.send_to({*Ipv4Address::parse("127.0.0.1"), 9}, "x"));
  // It sends from loopback only: no socket of it listens on every address.
  ASSERT_TRUE(sender.local_endpoint());
  EXPECT_EQ(sender.local_endpoint()->address, Ipv4Address::loopback());

  engine::os::EchoRequest echo("192.168.0.2");
  // The refusal comes during construction, so there is no worker to wait for, and it reads as -1
  // like other failed echoes.
  EXPECT_TRUE(echo.is_done());
  EXPECT_EQ(echo.time_ms(), -1);
  EXPECT_TRUE(log.has_error_containing("Loopback only: refused to send an echo to 192.168.0.2:0"));
}

TEST_F(LoopbackOnlyTest, NameLookUpsButLocalhostFailAtOnce) {
  // A dotted address off the machine is refused as well, though it needs no resolving, and a name
  // that merely begins with localhost does not pass as localhost.
  for (const char* name : {"north-1.example.com", "192.168.0.2", "localhost.example.com"}) {
    engine::os::NameLookup lookup(name);
    EXPECT_TRUE(lookup.is_done()) << name;  // at once: nothing waited on, nothing asked
    EXPECT_FALSE(lookup.address()) << name;
    EXPECT_EQ(lookup.address_text(), "none");
    EXPECT_TRUE(log.has_error_containing(std::string("Loopback only: name look-up of ") + name +
                                         " refused as unresolvable"));
  }
  // A loopback address in dotted form is still answered at once while the switch is on.
  engine::os::NameLookup numeric("127.0.0.9");
  EXPECT_TRUE(numeric.is_done());
  EXPECT_EQ(numeric.address_text(), "127.0.0.9");
}

}  // namespace
