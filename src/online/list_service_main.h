// `ironcog --list-service`: the list service as a process of its own. HTTP requests are
// served on the HTTP layer's threads; this loop sends the challenges, takes their answers on
// one UDP socket and drops servers that stopped beating, until SIGTERM or SIGINT.
#pragma once

#include <string>

#include "online/list_service.h"

namespace online {

struct ListServiceOptions {
  std::string http_address = "127.0.0.1";
  int http_port = 8080;  // 0: a free one (tests), told in the log
  int http_threads = 1;  // one event loop: the service's work per request is small
  // PEM files of its certificate (with its chain) and key: with both it serves HTTPS.
  std::string tls_certificate_file;
  std::string tls_key_file;
  ListServiceSettings settings;
};

// Exit codes: 0 after a stop signal, 2 when it cannot listen or read its certificate.
int run_list_service(const ListServiceOptions& options);

}  // namespace online
