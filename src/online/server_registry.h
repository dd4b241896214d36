// The list service's soft state: the servers that announced themselves, each keyed by the
// address and game port players would join. A new entry waits for its challenge's answer
// before it is listed; an entry goes after three missed heartbeats, when its server withdraws,
// or when its challenge goes unanswered. Nothing is stored: a restarted service refills from
// the next heartbeats. Time is passed in (seconds on any steady clock), so tests drive it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/os/ipv4.h"
#include "online/list_protocol.h"

namespace online {

struct RegistrySettings {
  // How often servers announce themselves (they are told so in each reply): 3 missed beats
  // and the browsers' 6 s cycle keep a dead server listed at most about 35 s.
  double beat_seconds = 8;
  int missed_beats = 3;          // an entry goes after this many beats without one
  int max_per_address = 128;     // entries one registrant address may hold
  std::size_t capacity = 20000;  // entries in all
  double challenge_interval_seconds = 1;  // between tries of one challenge
  int challenge_tries = 5;                // unanswered this often, the entry goes
};

enum class AnnounceOutcome {
  Refreshed,  // a listed entry took the beat
  Pending,    // new (or not yet proven): its challenge is under way
  NotYours,   // the entry exists with another token
  TooMany,    // the registrant holds its most entries
  Full,       // the service holds its most entries
};

class ServerRegistry {
 public:
  explicit ServerRegistry(RegistrySettings settings = {}) : settings_(settings) {}

  // `at`: where players join (the registrant's address and the game port, or the relayed
  // address); `registrant`: who sent it. The name is taken as given (the service filters it).
  AnnounceOutcome announce(const engine::os::Endpoint& at, engine::os::Ipv4Address registrant, Announcement a,
                           double now);
  // False when there is no such entry or the token is not its own.
  bool withdraw(const engine::os::Endpoint& at, std::string_view token);

  struct Challenge {
    engine::os::Endpoint to;
    std::string nonce;
  };
  // The challenges to send now; entries whose tries are used up go (never listed).
  std::vector<Challenge> due_challenges(double now);
  // A datagram answering a challenge, from `from`: true when it proves a waiting entry there.
  bool answer(const engine::os::Endpoint& from, const ChallengeAnswer& answer);
  // A player asks to join a relayed match: its address is kept a minute for the host to let in.
  // False when there is no such listed, relayed entry (or it holds its most joiners).
  bool join(const engine::os::Endpoint& at, engine::os::Ipv4Address client, double now);
  // The addresses waiting to join the host's relayed match; nothing when the token is not its own.
  std::optional<std::vector<engine::os::Ipv4Address>> joiners(const engine::os::Endpoint& at, std::string_view token,
                                                              double now);
  // Drops entries silent for three beats; how many went.
  int expire(double now);

  // Changes whenever what the list shows changes.
  std::uint64_t generation() const { return generation_; }
  // The listed servers of `version` (every version when empty): those with players and room
  // first (fullest first), then the rest, each group by name.
  std::vector<const ListedServer*> listed(std::string_view version) const;
  std::size_t listed_count() const { return listed_count_; }
  std::size_t pending_count() const { return entries_.size() - listed_count_; }
  const RegistrySettings& settings() const { return settings_; }

 private:
  struct Entry {
    ListedServer shown;
    std::string token;
    engine::os::Ipv4Address registrant;
    double last_beat = 0;
    bool proven = false;
    std::string nonce;
    int tries = 0;
    double next_try = 0;
    std::map<std::uint32_t, double> joiners;  // address -> until when
  };
  using Key = std::pair<std::uint32_t, std::uint16_t>;
  static Key key_of(const engine::os::Endpoint& e) { return {e.address.value, e.port}; }
  void drop(std::map<Key, Entry>::iterator it);

  RegistrySettings settings_;
  std::map<Key, Entry> entries_;
  std::map<std::uint32_t, int> per_registrant_;
  std::size_t listed_count_ = 0;
  std::uint64_t generation_ = 1;
};

}  // namespace online
