/*
 * Turns announcements, withdrawals and listings into JSON and back, and builds and reads the UDP
 * challenge and its answer. The JSON readers check type, length and range before they return a
 * struct, and stop at the first bad field with `error` set; parse_listing instead drops a bad
 * object and goes on. Announcements and listings write and read their common fields through the
 * same summary helpers, so both forms change together. The functions share no state. Nonces and
 * tokens are lower-case hex, so a space can mark where a nonce ends in a datagram.
 */
#include "online/list_protocol.h"

#include <algorithm>
#include <random>

#include "engine/core/json_document.h"
#include "engine/core/json_fields.h"
#include "engine/net/out_of_band.h"

namespace online {

namespace {

using engine::net::kOutOfBandPrefix;
constexpr std::string_view kChallengeWord = "ironcog-challenge ";
constexpr std::string_view kAnswerWord = "ironcog-answer ";
constexpr std::size_t kMaxNonceBytes = 64;

// An empty string passes, since all_of is true of no elements, so a caller that needs digits
// checks the length as well. Capitals fail: "a7" passes, "A7" does not.
bool is_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Printable ASCII or UTF-8 without control characters.
bool is_plain_text(std::string_view s) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, hence below
  // 0x20, and would be taken for control characters.
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Refuses an empty string, unlike the two checks above, so a version is required while a name or a
// map may be empty.
bool is_version_text(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
  });
}

// The length is counted in bytes, not characters, so a 64-byte name holds fewer letters when they
// take two or more bytes each in UTF-8.
std::optional<std::string> text_field(const engine::JsonFields& f, const char* name, std::size_t max_bytes,
                                      std::string& error) {
  auto value = f.string(name);
  if (!value) {
    error = std::string("\"") + name + "\" must be a string";
    return std::nullopt;
  }
  if (value->size() > max_bytes || !is_plain_text(*value)) {
    error = std::string("\"") + name + "\" must be plain text of at most " + std::to_string(max_bytes) + " bytes";
    return std::nullopt;
  }
  return value;
}

// Both bounds are inclusive. `error` is written on failure alone, so a caller that stops at the
// first empty result keeps that field's message.
std::optional<long long> number_field(const engine::JsonFields& f, const char* name, long long lo, long long hi,
                                      std::string& error) {
  auto value = f.whole_number(name, lo, hi);
  if (!value) error = std::string("\"") + name + "\" must be a whole number from " + std::to_string(lo) + " to " +
                      std::to_string(hi);
  return value;
}

// The minimum length also shuts out the empty string that is_hex lets through. ListRegistration's
// random_hex(16) gives 32 digits, inside the 16 to 64 allowed.
std::optional<std::string> token_field(const engine::JsonFields& f, std::string& error) {
  auto token = f.string("token");
  if (!token || token->size() < kTokenMinBytes || token->size() > kTokenMaxBytes || !is_hex(*token)) {
    error = "\"token\" must be " + std::to_string(kTokenMinBytes) + " to " + std::to_string(kTokenMaxBytes) +
            " lower-case hex digits";
    return std::nullopt;
  }
  return token;
}

// "relayed": "a.b.c.d:port", when present.
bool relayed_field(const engine::JsonFields& f, std::optional<engine::os::Endpoint>& out, std::string& error) {
  // A missing field is a success and leaves `out` as it was, empty in a fresh struct: the server
  // is then known by the address it is seen at.
  if (!f.has("relayed")) return true;
  const auto text = f.string("relayed");
  const auto endpoint = text ? engine::os::Endpoint::parse(*text) : std::nullopt;
  // The challenge goes to this address, so the unspecified address and multicast groups, which
  // name no single host, are refused along with text that does not parse.
  if (!endpoint || endpoint->address.is_any() || endpoint->address.is_multicast()) {
    error = "\"relayed\" must be \"a.b.c.d:port\"";
    return false;
  }
  out = endpoint;
  return true;
}

// `word` carries its own trailing space, so `rest` begins directly with the nonce.
std::vector<std::uint8_t> out_of_band(std::string_view word, std::string_view rest) {
  std::string text(engine::net::kOutOfBandPrefix.size(), '\xFF');
  text.append(word);
  text.append(rest);
  return {text.begin(), text.end()};
}

// The text after the prefix and `word`, when the datagram is one.
std::optional<std::string_view> after_word(std::span<const std::uint8_t> d, std::string_view word) {
  // This test has to come first: d.size() - 4 is unsigned and would wrap on a datagram shorter
  // than the prefix.
  if (!engine::net::is_out_of_band(d)) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(d.data()) + 4, d.size() - 4);
  if (text.substr(0, word.size()) != word) return std::nullopt;
  // The view points into the datagram's own bytes and must not outlive them; the parsers copy what
  // they keep into strings.
  return text.substr(word.size());
}

// A match's mode: the fields only when true, so that a free-for-all's JSON is as before.
std::string mode_json(bool team, bool powerups) {
  return std::string(team ? ",\"team\":true" : "") + (powerups ? ",\"powerups\":true" : "");
}

// An optional true/false field; anything else there is an error.
bool flag_field(const engine::JsonFields& f, std::string_view name, bool& out, std::string& error) {
  // When the field is absent `out` keeps its value, which is false in a fresh MatchSummary.
  if (!f.has(name)) return true;
  const auto value = f.boolean(name);
  if (!value) {
    error = "\"" + std::string(name) + "\" must be true or false";
    return false;
  }
  out = *value;
  return true;
}

// The summary's fields but the mode, as both forms write them: `,"name":...,"version":...`
// (the mode goes last, `mode_json`).
void append_summary_json(std::string& out, const MatchSummary& s) {
  // Starts with a comma, so the caller must already have written the object's first field.
  out += ",\"name\":" + engine::JsonDocument::quote(s.name) + ",\"map\":" + engine::JsonDocument::quote(s.map) +
         ",\"players\":" + std::to_string(s.players) + ",\"max_players\":" + std::to_string(s.max_players) +
         ",\"time_left\":" + std::to_string(s.time_left) + ",\"version\":" + engine::JsonDocument::quote(s.version);
}

// Nothing, with `error` naming the first field that is wrong, unless every field is sane.
std::optional<MatchSummary> summary_fields(const engine::JsonFields& f, std::string& error) {
  MatchSummary s;
  auto name = text_field(f, "name", kMaxNameBytes, error);
  // Each read runs once the one before it has succeeded; otherwise a later failure would overwrite
  // the first field's message in `error`.
  auto map = name ? text_field(f, "map", kMaxMapBytes, error) : std::nullopt;
  if (!map) return std::nullopt;
  s.name = std::move(*name);
  s.map = std::move(*map);
  // Read before `players` because it is that field's upper bound: with max_players 8, players 8 is
  // accepted and 9 is refused.
  const auto max_players = number_field(f, "max_players", 1, kMaxPlayers, error);
  if (!max_players) return std::nullopt;
  const auto players = number_field(f, "players", 0, *max_players, error);
  const auto time_left = players ? number_field(f, "time_left", -1, kMaxTimeLeft, error) : std::nullopt;
  if (!time_left) return std::nullopt;
  s.max_players = int(*max_players);
  s.players = int(*players);
  s.time_left = int(*time_left);
  auto version = text_field(f, "version", kMaxVersionBytes, error);
  if (!version) return std::nullopt;
  if (!is_version_text(*version)) {
    error = "\"version\" must be like 1.2.3";
    return std::nullopt;
  }
  s.version = std::move(*version);
  if (!flag_field(f, "team", s.team, error) || !flag_field(f, "powerups", s.powerups, error)) return std::nullopt;
  return s;
}

}  // namespace

// The text has to pass is_version_text and fit in kMaxVersionBytes, or parse_announcement refuses
// what this build announces.
const char* game_version() { return IRONCOG_VERSION; }

std::string announcement_json(const Announcement& a) {
  std::string out = "{\"port\":" + std::to_string(a.port);
  append_summary_json(out, a);
  out += ",\"token\":" + engine::JsonDocument::quote(a.token);
  if (a.relayed) out += ",\"relayed\":" + engine::JsonDocument::quote(a.relayed->to_string());
  return out + mode_json(a.team, a.powerups) + "}";
}

std::optional<Announcement> parse_announcement(std::string_view body, std::string& error) {
  auto f = engine::parse_json_fields(body, error);
  if (!f) return std::nullopt;
  const auto port = number_field(*f, "port", 1, 65535, error);
  auto summary = port ? summary_fields(*f, error) : std::nullopt;
  auto token = summary ? token_field(*f, error) : std::nullopt;
  if (!token) return std::nullopt;
  Announcement a{std::move(*summary)};
  a.port = static_cast<std::uint16_t>(*port);
  a.token = std::move(*token);
  if (!relayed_field(*f, a.relayed, error)) return std::nullopt;
  return a;
}

std::string withdrawal_json(const Withdrawal& w) {
  std::string out = "{\"port\":" + std::to_string(w.port) + ",\"token\":" + engine::JsonDocument::quote(w.token);
  if (w.relayed) out += ",\"relayed\":" + engine::JsonDocument::quote(w.relayed->to_string());
  return out + "}";
}

// The port is required even when `relayed` is given, although the service then looks the match up
// by the relayed address.
std::optional<Withdrawal> parse_withdrawal(std::string_view body, std::string& error) {
  auto f = engine::parse_json_fields(body, error);
  if (!f) return std::nullopt;
  Withdrawal w;
  const auto port = number_field(*f, "port", 1, 65535, error);
  if (!port) return std::nullopt;
  w.port = static_cast<std::uint16_t>(*port);
  auto token = token_field(*f, error);
  if (!token) return std::nullopt;
  w.token = std::move(*token);
  if (!relayed_field(*f, w.relayed, error)) return std::nullopt;
  return w;
}

std::string listing_json(std::span<const ListedServer* const> servers) {
  std::string out = "[";
  out.reserve(servers.size() * 160 + 2);
  for (const ListedServer* s : servers) {
    // The size is 1 while `out` holds just the opening bracket, so the first object gets no comma
    // before it.
    if (out.size() > 1) out += ',';
    out += "{\"address\":\"" + s->address + "\",\"port\":" + std::to_string(s->port);
    append_summary_json(out, *s);
    if (s->relayed) out += ",\"relayed\":true";
    out += mode_json(s->team, s->powerups) + "}";
  }
  return out + "]";
}

// `skipped` is written once the body has proved to be a list; after an empty result it keeps its
// old value.
std::optional<std::vector<ListedServer>> parse_listing(std::string_view body, std::string& error, int* skipped) {
  auto items = engine::parse_json_field_list(body, error);
  if (!items) return std::nullopt;
  std::vector<ListedServer> out;
  int bad = 0;
  for (const engine::JsonFields& f : *items) {
    std::string why;
    const auto address = f.string("address");
    const auto port = f.whole_number("port", 1, 65535);
    auto summary = summary_fields(f, why);
    // A bad object is counted and passed over, so one odd server does not cost the player the
    // whole list. Its reason in `why` is dropped.
    if (!address || !engine::os::Ipv4Address::parse(*address) || !port || !summary) {
      ++bad;
      continue;
    }
    // A `relayed` that is missing or not a boolean counts as false here and does not make the
    // object bad.
    out.push_back({std::move(*summary), *address, static_cast<std::uint16_t>(*port), f.boolean("relayed").value_or(false)});
  }
  if (skipped) *skipped = bad;
  return out;
}

// A challenge is as long as the longest answer, so that answering one never sends more than
// was received: a forged challenge cannot turn a game server into an amplifier.
std::vector<std::uint8_t> challenge_datagram(std::string_view nonce) {
  // With a 16-digit nonce the longest answer is 4 + 15 + 16 + 1 + 64 = 100 bytes and the bare
  // challenge 4 + 18 + 16 + 1 = 39, so 61 dots are added. The nonce is in both sums, so the
  // padding does not depend on it. A challenge word longer than the answer word and longest token
  // together would make the unsigned difference wrap.
  const std::size_t longest_answer = kOutOfBandPrefix.size() + kAnswerWord.size() + nonce.size() + 1 + kTokenMaxBytes;
  const std::size_t length = kOutOfBandPrefix.size() + kChallengeWord.size() + nonce.size() + 1;
  return out_of_band(kChallengeWord, std::string(nonce) + " " + std::string(longest_answer - length, '.'));
}

std::optional<std::string> parse_challenge(std::span<const std::uint8_t> datagram) {
  auto nonce = after_word(datagram, kChallengeWord);
  // Cuts off the padding at the first space. Without a space, find gives npos and the whole rest
  // is taken as the nonce, to be checked below.
  if (nonce) nonce = nonce->substr(0, nonce->find(' '));
  if (!nonce || nonce->empty() || nonce->size() > kMaxNonceBytes || !is_hex(*nonce)) return std::nullopt;
  return std::string(*nonce);
}

std::vector<std::uint8_t> answer_datagram(std::string_view nonce, std::string_view token) {
  return out_of_band(kAnswerWord, std::string(nonce) + " " + std::string(token));
}

std::optional<ChallengeAnswer> parse_answer(std::span<const std::uint8_t> datagram) {
  const auto rest = after_word(datagram, kAnswerWord);
  if (!rest) return std::nullopt;
  // The first space ends the nonce, and all that follows is the token, so trailing bytes or a
  // second space make is_hex refuse the answer.
  const size_t space = rest->find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  ChallengeAnswer a{std::string(rest->substr(0, space)), std::string(rest->substr(space + 1))};
  if (a.nonce.empty() || a.nonce.size() > kMaxNonceBytes || !is_hex(a.nonce) || a.token.size() < kTokenMinBytes ||
      a.token.size() > kTokenMaxBytes || !is_hex(a.token))
    return std::nullopt;
  return a;
}

// Each byte becomes two digits, so the result is twice `bytes` long: 16 gives 32 characters.
std::string random_hex(std::size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;  // the system's random source (getrandom)
  std::string out;
  out.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    // Keeps the low 8 bits of a draw and splits them in halves: 0xA7 gives 'a', then '7'.
    const unsigned b = source() & 0xFF;
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace online
