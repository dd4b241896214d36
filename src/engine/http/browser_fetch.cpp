// HTTP requests in a browser page, through the browser's own fetch (emscripten's Fetch API):
// they run in the background as a page's requests do, and the main thread asks once a frame
// whether one is done, as with the desktop's worker. The browser applies its own rules on
// top (a service on another site must allow the page's origin).
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <mutex>

#include "engine/http/http_fetch.h"
#include "engine/os/loopback_only.h"
#include "engine/os/ipv4.h"

namespace engine::http {

struct Fetch::State {
  mutable std::mutex mutex;
  bool done = false;
  FetchReply reply;
  std::size_t max_reply_bytes = 0;
  // What the browser's request reads while it runs: the body and the header strings.
  FetchRequest request;
  std::vector<const char*> header_pointers;
};

namespace {

void finish(emscripten_fetch_t* fetch, bool succeeded) {
  auto* holder = static_cast<std::shared_ptr<Fetch::State>*>(fetch->userData);
  Fetch::State& state = **holder;
  {
    std::lock_guard lock(state.mutex);
    FetchReply& out = state.reply;
    if (fetch->status == 0) {
      out.error = succeeded ? "no answer" : "no answer (refused, unresolvable or timed out)";
    } else if (std::size_t(fetch->numBytes) > state.max_reply_bytes) {
      out.error = "the reply is longer than " + std::to_string(state.max_reply_bytes) + " bytes";
    } else {
      out.status = fetch->status;
      out.body.assign(fetch->data, std::size_t(fetch->numBytes));
      // The headers come as one text, a line each; only ETag is wanted.
      std::string headers(emscripten_fetch_get_response_headers_length(fetch) + 1, '\0');
      emscripten_fetch_get_response_headers(fetch, headers.data(), headers.size());
      for (std::size_t at = 0; at < headers.size();) {
        const std::size_t end = std::min(headers.find("\r\n", at), headers.size());
        if (end - at > 5 && strncasecmp(headers.c_str() + at, "etag:", 5) == 0) {
          const std::size_t value = headers.find_first_not_of(' ', at + 5);
          if (value < end) out.etag = headers.substr(value, end - value);
          break;
        }
        at = end + 2;
      }
    }
    state.done = true;
  }
  delete holder;
  emscripten_fetch_close(fetch);
}

void on_success(emscripten_fetch_t* fetch) { finish(fetch, true); }
void on_error(emscripten_fetch_t* fetch) { finish(fetch, false); }

}  // namespace

// A page cannot wait on its own thread for the network: only Fetch::start is offered there.
FetchReply fetch_now(const FetchRequest&) {
  FetchReply out;
  out.error = "a browser page cannot wait for a reply";
  return out;
}

std::shared_ptr<Fetch> Fetch::start(FetchRequest request) {
  auto state = std::make_shared<State>();
  // The same rule as every other send: under the loopback-only switch a page's requests go
  // to this machine only.
  const auto numeric = os::Ipv4Address::parse(request.url.host);
  const bool allowed = numeric ? os::destination_allowed({*numeric, request.url.port}, "HTTP")
                               : os::name_lookup_allowed(request.url.host);
  if (!allowed || !plain_http_allowed(request.url, request.trust)) {
    state->done = true;
    state->reply.error = allowed ? plain_http_refusal(request.url) : "refused to connect to " + request.url.host;
    return std::make_shared<Fetch>(state);
  }
  state->max_reply_bytes = request.max_reply_bytes;
  state->request = std::move(request);
  const FetchRequest& r = state->request;

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, r.method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(r.timeout_seconds * 1000);
  attr.onsuccess = on_success;
  attr.onerror = on_error;
  if (!r.body.empty() || r.method != "GET") {
    state->header_pointers.push_back("Content-Type");
    state->header_pointers.push_back(r.content_type.c_str());
    attr.requestData = r.body.data();
    attr.requestDataSize = r.body.size();
  }
  for (const auto& [name, value] : r.headers) {
    state->header_pointers.push_back(name.c_str());
    state->header_pointers.push_back(value.c_str());
  }
  state->header_pointers.push_back(nullptr);
  attr.requestHeaders = state->header_pointers.data();
  attr.userData = new std::shared_ptr<State>(state);
  // The browser checks an https:// service's certificate against its own store.
  const std::string address = r.url.to_string();
  emscripten_fetch(&attr, address.c_str());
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
