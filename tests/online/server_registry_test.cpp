// The list service's registry: proven before listed, gone after three missed beats, a
// server's entry only its own, and the bounds per registrant and in all.
#include <gtest/gtest.h>

#include "online/server_registry.h"
#include "server_token.h"

namespace online {
namespace {

using engine::os::Endpoint;
using engine::os::Ipv4Address;

const Ipv4Address kHost{0x7F000002};

// Every announcement made here has the same port and token. The registry tells entries apart by
// the endpoint given to announce(), so the tests below vary that one.
Announcement server(const std::string& name, int players = 1, int max = 9, std::string version = "0.1.0") {
  return {{name, "Hills", players, max, 120, std::move(version)}, 28000, kToken, std::nullopt};
}

// Answers every challenge that is due, as a real server at the challenged place would.
void answer_all(ServerRegistry& r, double now, const std::string& token = kToken) {
  // due_challenges() also marks what it returns as sent, so a second call at the same time would
  // not give these again.
  for (const auto& c : r.due_challenges(now)) r.answer(c.to, {c.nonce, token});
}

TEST(ServerRegistryTest, ListedOnlyOnceTheChallengeIsAnsweredFromTheClaimedPlace) {
  ServerRegistry r;
  const Endpoint at{kHost, 28000};
  EXPECT_EQ(r.announce(at, kHost, server("A"), 0), AnnounceOutcome::Pending);
  EXPECT_TRUE(r.listed("").empty());
  const auto due = r.due_challenges(0);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].to, at);
  // Wrong port, wrong address, wrong nonce, wrong token: none proves it.
  EXPECT_FALSE(r.answer({kHost, 28001}, {due[0].nonce, kToken}));
  EXPECT_FALSE(r.answer({Ipv4Address{0x7F000003}, 28000}, {due[0].nonce, kToken}));
  EXPECT_FALSE(r.answer(at, {"00", kToken}));
  EXPECT_FALSE(r.answer(at, {due[0].nonce, std::string(32, 'f')}));
  // The four wrong answers did not use up the challenge: the same nonce still works, and listing
  // the server raises the generation.
  const auto before = r.generation();
  EXPECT_TRUE(r.answer(at, {due[0].nonce, kToken}));
  EXPECT_GT(r.generation(), before);
  ASSERT_EQ(r.listed("").size(), 1u);
  EXPECT_EQ(r.listed("")[0]->address, "127.0.0.2");
  // Once proven, an announcement from the same place with the same token only refreshes the entry
  // and needs no new challenge.
  EXPECT_EQ(r.announce(at, kHost, server("A"), 5), AnnounceOutcome::Refreshed);
}

TEST(ServerRegistryTest, AnUnansweredChallengeIsTriedFiveTimesAndTheEntryGoes) {
  ServerRegistry r;
  r.announce({kHost, 28000}, kHost, server("Forged"), 0);
  int sent = 0;
  // Forty calls at quarter-second steps hand out five challenges in all. Nothing calls expire(),
  // so due_challenges() itself has to drop the entry after the last try.
  for (double t = 0; t < 10; t += 0.25) sent += int(r.due_challenges(t).size());
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(r.pending_count(), 0u);
  EXPECT_TRUE(r.listed("").empty());
}

TEST(ServerRegistryTest, AServerGoesAfterThreeMissedBeatsAndNotBefore) {
  RegistrySettings s;
  s.beat_seconds = 10;
  ServerRegistry r(s);
  r.announce({kHost, 28000}, kHost, server("A"), 0);
  answer_all(r, 0);
  r.announce({kHost, 28000}, kHost, server("A"), 10);
  // The last beat was at 10 and three beats of 10 seconds may be missed, so the entry lasts until
  // 40: it stays at 39.9 and goes at 40.1. Counted from the first beat at 0, it would have gone at
  // 30.
  EXPECT_EQ(r.expire(39.9), 0);
  EXPECT_EQ(r.listed_count(), 1u);
  EXPECT_EQ(r.expire(40.1), 1);
  EXPECT_EQ(r.listed_count(), 0u);
}

TEST(ServerRegistryTest, OnlyTheServerItselfMayBeatOrWithdraw) {
  ServerRegistry r;
  const Endpoint at{kHost, 28000};
  r.announce(at, kHost, server("A"), 0);
  answer_all(r, 0);
  Announcement impostor = server("Fake");
  // The impostor uses the same address and a well-formed token, so the token alone decides who
  // owns the entry.
  impostor.token = std::string(32, 'e');
  EXPECT_EQ(r.announce(at, kHost, impostor, 1), AnnounceOutcome::NotYours);
  EXPECT_FALSE(r.withdraw(at, impostor.token));
  EXPECT_EQ(r.listed("")[0]->name, "A");
  EXPECT_TRUE(r.withdraw(at, kToken));
  EXPECT_TRUE(r.listed("").empty());
}

TEST(ServerRegistryTest, BoundsPerRegistrantAndInAll) {
  RegistrySettings s;
  s.max_per_address = 2;
  s.capacity = 3;
  ServerRegistry r(s);
  EXPECT_EQ(r.announce({kHost, 1}, kHost, server("a"), 0), AnnounceOutcome::Pending);
  EXPECT_EQ(r.announce({kHost, 2}, kHost, server("b"), 0), AnnounceOutcome::Pending);
  // This registrant already has its two, though the registry still has room for one more. Unproven
  // entries count towards both limits.
  EXPECT_EQ(r.announce({kHost, 3}, kHost, server("c"), 0), AnnounceOutcome::TooMany);
  const Ipv4Address other{0x7F000009};
  EXPECT_EQ(r.announce({other, 1}, other, server("d"), 0), AnnounceOutcome::Pending);
  // The other registrant has only one of its two, but three entries are held in all, so the answer
  // is Full and not TooMany.
  EXPECT_EQ(r.announce({other, 2}, other, server("e"), 0), AnnounceOutcome::Full);
  r.withdraw({kHost, 1}, kToken);  // room again, for both
  EXPECT_EQ(r.announce({kHost, 3}, kHost, server("c"), 0), AnnounceOutcome::Pending);
}

TEST(ServerRegistryTest, OpenMatchesFirstFullestFirstAndOneVersionWhenAsked) {
  ServerRegistry r;
  const std::vector<Announcement> servers{server("empty", 0), server("full", 9), server("one", 1), server("five", 5),
                                          server("newer", 3, 9, "0.2.0")};
  // Each server gets its own port, 100 to 104, or later announcements would fall on the first
  // one's entry.
  for (size_t i = 0; i < servers.size(); ++i) r.announce({kHost, std::uint16_t(100 + i)}, kHost, servers[i], 0);
  answer_all(r, 0);
  std::vector<std::string> names;
  for (const ListedServer* s : r.listed("0.1.0")) names.push_back(s->name);
  // The match with 9 of 9 players goes last although it has the most, because nobody can join it.
  // The open ones follow their player counts, 5, 1 and 0, and the 0.2.0 server is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"five", "one", "empty", "full"}));
  EXPECT_EQ(r.listed("").size(), 5u);
  EXPECT_EQ(r.listed("9.9").size(), 0u);
}

}  // namespace
}  // namespace online
