/*
 * Reports a server's state to a local HTTP sidecar from one worker thread. ready() and shutdown()
 * only set a due flag under mutex_ and wake run(), which posts the call with the lock released and
 * sets the matching sent flag once it is answered with 200. When neither is pending, run() pings
 * /health as long as the figures show a recent tick. The destructor sets stopping_ and joins the
 * thread, so it waits for a call in progress.
 */
#include "engine/ops/agones_sdk.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include <httplib.h>

#include "engine/log/log.h"

namespace engine {

std::unique_ptr<AgonesSdk> AgonesSdk::from_environment(ServerFigures& figures) {
  const char* text = std::getenv("AGONES_SDK_HTTP_PORT");
  if (!text || !*text) return nullptr;
  const std::string value = text;
  int port = 0;
  auto r = std::from_chars(value.data(), value.data() + value.size(), port);
  // from_chars stops at the first character that is no digit, so the pointer test is what refuses
  // "9358x".
  if (r.ec != std::errc() || r.ptr != value.data() + value.size() || port <= 0 || port > 65535) {
    log_error("AGONES_SDK_HTTP_PORT is not a port: \"" + value + "\"; Agones is not told of this server");
    return nullptr;
  }
  Settings settings;
  settings.port = port;
  log_info("Agones sidecar on 127.0.0.1:" + value);
  return std::make_unique<AgonesSdk>(settings, figures);
}

AgonesSdk::AgonesSdk(const Settings& settings, ServerFigures& figures) : settings_(settings), figures_(figures) {
  // Started in the body, once the members that run() reads are initialised.
  thread_ = std::thread([this] { run(); });
}

AgonesSdk::~AgonesSdk() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AgonesSdk::ready() {
  {
    std::lock_guard lock(mutex_);
    // The due flag stays set after sending, so a second call returns here.
    if (ready_due_ || ready_sent_) return;
    ready_due_ = true;
  }
  wake_.notify_all();
}

void AgonesSdk::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (shutdown_due_ || shutdown_sent_) return;
    shutdown_due_ = true;
  }
  wake_.notify_all();
}

bool AgonesSdk::post(const char* path) {
  httplib::Client client("127.0.0.1", settings_.port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(2, 0);
  client.set_write_timeout(2, 0);
  auto res = client.Post(path, "{}", "application/json");
  const bool ok = res && res->status == 200;
  // failing_ is touched by the worker thread alone and needs no lock. Logging only on a change
  // gives one line for a long outage and one when it ends.
  if (!ok && !failing_)
    log_error(std::string("Agones sidecar did not take ") + path + ": " +
              (res ? "status " + std::to_string(res->status) : httplib::to_string(res.error())));
  if (ok && failing_) log_info(std::string("Agones sidecar answers again (") + path + ")");
  failing_ = !ok;
  return ok;
}

namespace {
constexpr std::chrono::steady_clock::duration kFirstTickPoll = std::chrono::milliseconds(100);
}  // namespace

void AgonesSdk::run() {
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(settings_.health_period));
  // Already due, so the first pass looks at the figures at once.
  auto next_health = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  auto shutdown_pending = [this] { return shutdown_due_ && !shutdown_sent_; };
  // A shutdown request cancels a ready that has not gone out.
  auto ready_pending = [this] { return ready_due_ && !ready_sent_ && !shutdown_due_; };
  for (;;) {
    // The predicate is tested before sleeping, so a flag set while the lock was released for a
    // call is not missed.
    wake_.wait_until(lock, next_health, [&] { return stopping_ || shutdown_pending() || ready_pending(); });
    // A shutdown goes before anything; on the way out nothing else is worth sending.
    const bool is_shutdown = shutdown_pending();
    const char* call = is_shutdown ? "/shutdown" : ready_pending() ? "/ready" : nullptr;
    // Stopping ends the loop only when no shutdown is pending; a pending one still gets its try
    // below.
    if (stopping_ && !shutdown_pending()) return;
    const bool health_due = !call && std::chrono::steady_clock::now() >= next_health;
    lock.unlock();
    // Calls wait on the network: never under the lock that ready() and shutdown() take.
    bool ok = true;
    if (call) {
      ok = post(call);
    } else if (health_due) {
      const auto since = figures_.snapshot().seconds_since_tick;
      // Before the first tick there is no value and so no ping. With the default limit of 10, a
      // loop silent for 12 seconds gets none either.
      if (since && *since <= settings_.stall_seconds) post("/health");
      // Until the loop's first tick, look again soon: the first ping should not wait a period.
      next_health = std::chrono::steady_clock::now() + (since ? period : std::min(period, kFirstTickPoll));
    }
    lock.lock();
    // A failed health ping is not retried here; the next one comes at next_health.
    if (!call) continue;
    if (ok) {
      (is_shutdown ? shutdown_sent_ : ready_sent_) = true;
    } else {
      if (stopping_) return;  // the process ends: that was the last try
      // Only stopping_ cuts this wait short, so the destructor need not sit out the period.
      wake_.wait_for(lock, period, [this] { return stopping_; });  // try again a period later
    }
  }
}

}  // namespace engine
