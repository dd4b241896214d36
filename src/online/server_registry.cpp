/*
 * Holds the announced servers by endpoint, from the first announcement to removal. announce adds
 * an unproven entry, due_challenges hands out its nonce, and answer makes it listed once nonce and
 * token come back from that same endpoint. Withdrawal, silence and unanswered challenges all
 * remove entries through drop, which keeps the listed count and the counts per registrant in step.
 * generation_ rises when the content that can be listed changes.
 */
#include "online/server_registry.h"

#include <algorithm>

namespace online {

AnnounceOutcome ServerRegistry::announce(const engine::os::Endpoint& at, engine::os::Ipv4Address registrant,
                                         Announcement a, double now) {
  ListedServer shown{std::move(static_cast<MatchSummary&>(a)), at.address.to_string(), at.port, a.relayed.has_value()};
  auto it = entries_.find(key_of(at));
  if (it != entries_.end()) {
    Entry& e = it->second;
    if (e.token != a.token) return AnnounceOutcome::NotYours;
    e.last_beat = now;
    // Compared before `shown` is moved in. A beat that changes nothing, or one for an unproven
    // entry, leaves the generation alone.
    if (e.proven && !(e.shown == shown)) ++generation_;
    e.shown = std::move(shown);
    return e.proven ? AnnounceOutcome::Refreshed : AnnounceOutcome::Pending;
  }
  // The limits apply only to new endpoints; a known server returned above and can go on beating
  // when the registry is full.
  if (per_registrant_[registrant.value] >= settings_.max_per_address) return AnnounceOutcome::TooMany;
  if (entries_.size() >= settings_.capacity) return AnnounceOutcome::Full;
  Entry e;
  e.shown = std::move(shown);
  e.token = std::move(a.token);
  e.registrant = registrant;
  e.last_beat = now;
  e.nonce = random_hex(16);
  // Makes the first challenge due at the next call of due_challenges.
  e.next_try = now;
  entries_.emplace(key_of(at), std::move(e));
  ++per_registrant_[registrant.value];
  return AnnounceOutcome::Pending;
}

// Loops pass `it++`, which steps on before the node is erased; a std::map keeps its other
// iterators valid.
void ServerRegistry::drop(std::map<Key, Entry>::iterator it) {
  if (it->second.proven) {
    --listed_count_;
    ++generation_;
  }
  if (--per_registrant_[it->second.registrant.value] <= 0) per_registrant_.erase(it->second.registrant.value);
  entries_.erase(it);
}

bool ServerRegistry::withdraw(const engine::os::Endpoint& at, std::string_view token) {
  auto it = entries_.find(key_of(at));
  if (it == entries_.end() || it->second.token != token) return false;
  drop(it);
  return true;
}

std::vector<ServerRegistry::Challenge> ServerRegistry::due_challenges(double now) {
  std::vector<Challenge> due;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (e.proven || e.next_try > now) {
      ++it;
      continue;
    }
    // Tested only when the next try is due, so the last challenge also gets a full interval. With
    // 3 tries a second apart, sent at 0, 1 and 2, the entry goes at 3.
    if (e.tries >= settings_.challenge_tries) {
      drop(it++);
      continue;
    }
    ++e.tries;
    e.next_try = now + settings_.challenge_interval_seconds;
    due.push_back({{engine::os::Ipv4Address{it->first.first}, it->first.second}, e.nonce});
    ++it;
  }
  return due;
}

bool ServerRegistry::answer(const engine::os::Endpoint& from, const ChallengeAnswer& answer) {
  auto it = entries_.find(key_of(from));
  if (it == entries_.end()) return false;
  Entry& e = it->second;
  // Refusing an entry already proven keeps a repeated answer from raising the listed count twice.
  if (e.proven || e.nonce != answer.nonce || e.token != answer.token) return false;
  e.proven = true;
  ++listed_count_;
  ++generation_;
  return true;
}

namespace {
constexpr double kJoinerSeconds = 60;
constexpr std::size_t kMostJoiners = 64;
}  // namespace

bool ServerRegistry::join(const engine::os::Endpoint& at, engine::os::Ipv4Address client, double now) {
  auto it = entries_.find(key_of(at));
  if (it == entries_.end() || !it->second.proven || !it->second.shown.relayed) return false;
  auto& joiners = it->second.joiners;
  std::erase_if(joiners, [&](const auto& j) { return j.second < now; });
  // With 64 joiners waiting a new one is refused, but one already in the table can still renew its
  // time.
  if (joiners.size() >= kMostJoiners && !joiners.contains(client.value)) return false;
  joiners[client.value] = now + kJoinerSeconds;
  return true;
}

std::optional<std::vector<engine::os::Ipv4Address>> ServerRegistry::joiners(const engine::os::Endpoint& at,
                                                                            std::string_view token, double now) {
  auto it = entries_.find(key_of(at));
  // Nothing means an unknown server or a wrong token; an empty vector means that nobody is
  // waiting.
  if (it == entries_.end() || it->second.token != token) return std::nullopt;
  std::erase_if(it->second.joiners, [&](const auto& j) { return j.second < now; });
  std::vector<engine::os::Ipv4Address> out;
  for (const auto& [address, until] : it->second.joiners) out.push_back({address});
  return out;
}

int ServerRegistry::expire(double now) {
  // With a beat of 10 s and 3 missed beats, a server goes once it has been silent for more than 30
  // s.
  const double silence = settings_.beat_seconds * settings_.missed_beats;
  int gone = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->second.last_beat > silence) {
      drop(it++);
      ++gone;
    } else {
      ++it;
    }
  }
  return gone;
}

// The pointers lead into the registry's own entries, so they must not be used after their entry is
// dropped.
std::vector<const ListedServer*> ServerRegistry::listed(std::string_view version) const {
  std::vector<const ListedServer*> out;
  out.reserve(listed_count_);
  for (const auto& [key, e] : entries_)
    if (e.proven && (version.empty() || e.shown.version == version)) out.push_back(&e.shown);
  // Matches with players and a free place come first, fuller ones ahead: 3 of 4, then 1 of 4, then
  // the empty and the full ones by name. Address and port settle equal names, so the order is the
  // same on each call.
  auto open = [](const ListedServer* s) { return s->players > 0 && s->players < s->max_players; };
  std::sort(out.begin(), out.end(), [&](const ListedServer* a, const ListedServer* b) {
    if (open(a) != open(b)) return open(a);
    if (open(a) && a->players != b->players) return a->players > b->players;
    if (a->name != b->name) return a->name < b->name;
    return std::tie(a->address, a->port) < std::tie(b->address, b->port);
  });
  return out;
}

}  // namespace online
