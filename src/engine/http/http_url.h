// An "http[s]://host[:port][/path]" address of an online service, split into its parts, and
// the rule for plain http://: it goes only to this machine unless the caller's trust allows
// it elsewhere (a token or a relay's credentials would cross the network in the clear, and a
// list read on the way could be rewritten).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/os/ipv4.h"

namespace engine::http {

struct Url {
  bool secure = false;  // https://
  std::string host;
  std::uint16_t port = 80;  // 443 for https:// without a port
  std::string path = "/";   // always begins with '/'

  std::string to_string() const;
  // "localhost" or a dotted address of 127.0.0.0/8: nothing sent there leaves the machine.
  bool names_loopback() const;
};

// Nothing (with `error` set) for another scheme, an empty host, a bad port or spaces.
std::optional<Url> parse_url(std::string_view text, std::string& error);

// What requests to online services trust beyond the defaults, and what they allow. The
// options --ca-file and --allow-plain-http set it for a program.
struct ClientTrust {
  // Certificate authorities (PEM) trusted beside the system's store for https://: an
  // operator's private CA, or a test's.
  std::string ca_file;
  // Plain http:// to addresses beyond loopback; refused without it.
  bool allow_plain_http = false;
};

// May a request go to `url` (at `address`, once looked up)? https:// always may; plain
// http:// to loopback, or elsewhere when the trust allows it. Without `address` the host's
// name decides (see names_loopback).
bool plain_http_allowed(const Url& url, const ClientTrust& trust,
                        std::optional<os::Ipv4Address> address = std::nullopt);
// Why such a request is refused, and how to change that (a sentence for the log).
std::string plain_http_refusal(const Url& url);
// The warning for plain http:// beyond loopback that the trust allows (empty otherwise),
// for the log once per service.
std::string plain_http_warning(const Url& url, const ClientTrust& trust);

}  // namespace engine::http
