#include "engine/http/http_fetch.h"

#include <mutex>
#include <thread>

#include <httplib.h>

#include "engine/os/loopback_only.h"
#include "engine/os/name_lookup.h"

namespace engine::http {

struct Fetch::State {
  mutable std::mutex mutex;
  bool done = false;
  FetchReply reply;
};

FetchReply fetch_now(const FetchRequest& request) {
  FetchReply out;
  const auto address = os::resolve_now(request.url.host);
  if (!address) {
    out.error = "cannot look up " + request.url.host;
    return out;
  }
  if (!os::destination_allowed({*address, request.url.port}, "HTTP")) {
    out.error = "refused to connect to " + address->to_string();
    return out;
  }
  httplib::Client client(address->to_string(), request.url.port);
  const auto whole = std::chrono::duration<double>(request.timeout_seconds);
  const auto seconds = std::chrono::duration_cast<std::chrono::microseconds>(whole);
  client.set_connection_timeout(seconds);
  client.set_read_timeout(seconds);
  client.set_write_timeout(seconds);
  client.set_keep_alive(false);
  httplib::Headers headers{{"Host", request.url.host + ":" + std::to_string(request.url.port)}};
  for (const auto& [name, value] : request.headers) headers.emplace(name, value);
  std::string body;
  bool too_long = false;
  auto receive = [&](const char* data, size_t length) {
    if (body.size() + length > request.max_reply_bytes) {
      too_long = true;
      return false;
    }
    body.append(data, length);
    return true;
  };
  httplib::Result result{nullptr, httplib::Error::Unknown};
  if (request.method == "GET") {
    result = client.Get(request.url.path, headers, receive);
  } else {
    httplib::Request req;
    req.method = request.method;
    req.path = request.url.path;
    req.headers = headers;
    req.body = request.body;
    if (!request.body.empty()) req.set_header("Content-Type", request.content_type);
    req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) { return receive(data, length); };
    result = client.send(req);
  }
  if (too_long) {
    out.error = "the reply is longer than " + std::to_string(request.max_reply_bytes) + " bytes";
    return out;
  }
  if (!result) {
    out.error = httplib::to_string(result.error());
    return out;
  }
  out.status = result->status;
  out.body = std::move(body);
  out.etag = result->get_header_value("ETag");
  return out;
}

std::shared_ptr<Fetch> Fetch::start(FetchRequest request) {
  auto state = std::make_shared<State>();
  std::thread([state, request = std::move(request)] {
    FetchReply reply = fetch_now(request);
    std::lock_guard lock(state->mutex);
    state->reply = std::move(reply);
    state->done = true;
  }).detach();
  return std::make_shared<Fetch>(state);
}

bool Fetch::done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

FetchReply Fetch::reply() const {
  std::lock_guard lock(state_->mutex);
  return state_->done ? state_->reply : FetchReply{};
}

}  // namespace engine::http
