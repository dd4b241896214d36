// One HTTP request made in the background: the caller starts it and asks once a frame whether
// it is done, so a slow or silent service never holds a screen or a server's loop. Names are
// looked up and connections made under the loopback-only switch like every other send.
// https:// checks the service's certificate (the system's store and the trust's CA file) and
// that it names the host before anything is sent; plain http:// beyond loopback is refused
// unless the trust allows it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/http/http_url.h"

namespace engine::http {

struct FetchRequest {
  std::string method = "GET";  // GET, POST or DELETE
  Url url;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  double timeout_seconds = 3;
  std::size_t max_reply_bytes = 1 << 20;  // a longer reply is an error
  ClientTrust trust;
};

struct FetchReply {
  int status = 0;     // 0: no answer (see `error`)
  std::string body;
  std::string etag;   // the reply's ETag header, if any
  // Why there is no answer, as a sentence for the log: refused, timed out, unresolvable,
  // too long, a certificate that does not verify.
  std::string error;
  bool answered() const { return status != 0; }
};

class Fetch {
 public:
  // Starts the request on a worker; an abandoned request finishes alone.
  static std::shared_ptr<Fetch> start(FetchRequest request);
  bool done() const;
  // The reply once done (an empty one before).
  FetchReply reply() const;

  struct State;
  explicit Fetch(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// The same request on the calling thread (tools, tests, a worker of one's own).
FetchReply fetch_now(const FetchRequest& request);

}  // namespace engine::http
