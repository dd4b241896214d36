// What dedicated servers, the list service and the lobby's browser say to each other: a
// server's announcement (its registration and each heartbeat, JSON over HTTP), the list the
// service answers (a JSON array), and the challenge datagrams that prove a server answers on
// the game port it names. Plain functions, with every bound a hostile sender could push.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/os/ipv4.h"

namespace online {

// This build's version, as servers announce it and the browser asks for it.
const char* game_version();

// The bounds of an announcement's fields.
inline constexpr std::size_t kMaxNameBytes = 64;     // as sent; the service filters and cuts it to 10
inline constexpr std::size_t kMaxMapBytes = 32;
inline constexpr std::size_t kMaxVersionBytes = 16;
inline constexpr int kMaxPlayers = 64;
inline constexpr int kMaxTimeLeft = 24 * 60 * 60;    // seconds; -1 means no time limit
inline constexpr std::size_t kTokenMinBytes = 16;    // a server's secret, in hex
inline constexpr std::size_t kTokenMaxBytes = 64;

// What a server's match is, as the server announces it and as the list shows it.
struct MatchSummary {
  std::string name;
  std::string map;
  int players = 0;
  int max_players = 0;
  int time_left = -1;  // seconds; -1: no time limit
  std::string version;
  // The match's mode beyond the free-for-all ("team", "powerups": sent only when true; an
  // older server's announcement without them is a free-for-all).
  bool team = false;
  bool powerups = false;
  friend bool operator==(const MatchSummary&, const MatchSummary&) = default;
};

// POST /servers: a server's registration and heartbeat. DELETE /servers: {"port", "token"}.
struct Announcement : MatchSummary {
  std::uint16_t port = 0;      // the game port, where the challenge goes
  std::string token;           // proves later beats and the challenge's answer are this server's
  // A host playing through a relay names the relayed address players join (and the
  // challenge goes there); a dedicated server leaves it out and is listed where it is seen.
  std::optional<engine::os::Endpoint> relayed;
};

std::string announcement_json(const Announcement& a);
// Nothing, with `error` saying which field is wrong, for anything but a whole, sane announcement.
std::optional<Announcement> parse_announcement(std::string_view body, std::string& error);

struct Withdrawal {
  std::uint16_t port = 0;
  std::string token;
  std::optional<engine::os::Endpoint> relayed;
};
std::string withdrawal_json(const Withdrawal& w);
std::optional<Withdrawal> parse_withdrawal(std::string_view body, std::string& error);

// One object of GET /servers.
struct ListedServer : MatchSummary {
  std::string address;  // dotted, as the service saw the server (or its relayed address)
  std::uint16_t port = 0;
  bool relayed = false;  // a player's match through a relay: a joiner asks the service first
  friend bool operator==(const ListedServer&, const ListedServer&) = default;
};

// `[{"address":...}, ...]`, one object a server, compact.
std::string listing_json(std::span<const ListedServer* const> servers);
// The browser's side: nothing for a reply that is not such a list; objects that are not
// sane servers are left out (counted in `skipped`).
std::optional<std::vector<ListedServer>> parse_listing(std::string_view body, std::string& error, int* skipped = nullptr);

// ---- the challenge, over UDP -------------------------------------------------------------

// "\xFF\xFF\xFF\xFFironcog-challenge NONCE ....": the service to the game port, padded to the
// length of the longest answer.
std::vector<std::uint8_t> challenge_datagram(std::string_view nonce);
std::optional<std::string> parse_challenge(std::span<const std::uint8_t> datagram);
// "\xFF\xFF\xFF\xFFironcog-answer NONCE TOKEN": the game server back to the service.
std::vector<std::uint8_t> answer_datagram(std::string_view nonce, std::string_view token);
struct ChallengeAnswer {
  std::string nonce;
  std::string token;
};
std::optional<ChallengeAnswer> parse_answer(std::span<const std::uint8_t> datagram);

// A fresh random secret in lower-case hex (`bytes` random bytes from the system's source).
std::string random_hex(std::size_t bytes);

}  // namespace online
