/*
 * Copies the parsed options into the list service's own settings, runs it and returns its exit
 * code. The relay part is filled in when --relay was given, and then a non-empty secret is
 * required before the service starts.
 */
#include "app/list_service_entry.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "online/list_service_main.h"

namespace app {

namespace {

// The relay's secret: from its file, else from the environment; never from the command line,
// and never written anywhere.
std::optional<std::string> relay_secret(const Options& options, std::string& error) {
  std::string secret;
  // A named file settles the matter: if its first line is empty, the environment is not asked
  // instead.
  if (!options.relay_secret_file.empty()) {
    std::ifstream in(options.relay_secret_file);
    if (!in) {
      error = "cannot read the relay secret file " + options.relay_secret_file;
      return std::nullopt;
    }
    // Reads the first line alone. A '\r' left by a CRLF file and trailing spaces are cut below;
    // leading spaces stay part of the secret.
    std::getline(in, secret);
  } else if (const char* env = std::getenv("IRONCOG_RELAY_SECRET")) {
    secret = env;
  }
  while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
  if (secret.size() > 256) {
    error = "the relay secret is longer than 256 characters";
    return std::nullopt;
  }
  return secret;
}

}  // namespace

int run_list_service(const Options& options) {
  online::ListServiceOptions list;
  list.http_address = options.http_address;
  list.http_port = options.http_port;
  list.tls_certificate_file = options.tls_certificate_file;
  list.tls_key_file = options.tls_key_file;
  // The option table has already refused addresses that do not parse, so none is dropped silently
  // here.
  for (const std::string& proxy : options.trusted_proxies)
    if (auto address = engine::os::Ipv4Address::parse(proxy)) list.settings.trusted_proxies.push_back(*address);
  if (!options.relay.empty()) {
    std::string error;
    const auto secret = relay_secret(options, error);
    // nullopt means a source failed and error says why; an empty string means that neither source
    // held a secret.
    if (!secret || secret->empty()) {
      std::cerr << "ironcog: " << (secret ? "--relay needs its secret: --relay-secret-file FILE or IRONCOG_RELAY_SECRET" : error)
                << "\n";
      return 2;
    }
    list.settings.relay = engine::os::Endpoint::parse(options.relay);
    list.settings.relay_secret = *secret;
  }
  return online::run_list_service(list);
}

}  // namespace app
