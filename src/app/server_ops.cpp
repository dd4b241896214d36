/*
 * Carries a dedicated server's operator duties from one frame to the next. After each frame the
 * tick and the running scene are reported, requests are answered, and pending signals are turned
 * into a reload or a drain. Only then is it decided whether the loop may rest, so a drain that
 * begins in a frame also ends the rest in that frame. drain_started_ is the switch shared by these
 * steps: once set, the server no longer rests or reports itself ready, and each frame checks
 * whether it may stop.
 */
#include "app/server_ops.h"

#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/engine_setup.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/net/network_manager.h"
#include "engine/ops/agones_sdk.h"
#include "engine/ops/drain.h"
#include "engine/ops/health_endpoint.h"
#include "engine/ops/server_figures.h"
#include "engine/ops/signals.h"
#include "engine/render/render_system.h"
#include "lobby/lobby_rules.h"
#include "lobby/online_trust.h"
#include "lobby/server_settings.h"

namespace app {

// started_ keeps the endpoint's result for the caller, and it is also true when no metrics port
// was asked for. agones_ may stay null, so each use tests it first.
ServerOps::ServerOps(engine::Engine& eng, Options options, std::vector<std::string> command_line)
    : eng_(eng), options_(std::move(options)), command_line_(std::move(command_line)) {
  engine::install_server_signal_handlers();
  started_ = apply_endpoint();
  agones_ = engine::AgonesSdk::from_environment(engine::ServerFigures::of(eng_));
}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the full types.
ServerOps::~ServerOps() = default;

void ServerOps::serve_endpoint() {
  if (endpoint_) endpoint_->serve();
}

// The poll's timeout is the smallest of the request, kLongestRestSeconds and the endpoint's next
// due time: asked for 5 s with the endpoint due in 0.25 s, it sleeps at most 250 ms. Rounding up
// matters, since 0.0004 s cut to 0 ms would make poll return at once and the rest would spin.
void ServerOps::wait(double seconds) {
  seconds = std::clamp(seconds, 0.0, kLongestRestSeconds);
  std::array<pollfd, 3> fds{};
  std::size_t count = 0;
  // Skips negative descriptors, so the used entries stay packed at the front and count is what
  // poll may read. The three slots match the three possible watches below.
  auto watch = [&](int fd) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  };
  if (const auto* net = engine::net::NetworkManager::find(eng_)) watch(net->wait_fd());
  if (endpoint_) {
    watch(endpoint_->wait_fd());
    if (const auto due = endpoint_->seconds_until_due()) seconds = std::min(seconds, *due);
  }
  watch(engine::signal_wake_fd());
  ::poll(fds.data(), count, static_cast<int>(std::ceil(seconds * 1000)));
  // The poll's result is not examined: whatever ended the wait, the wake is drained and the
  // endpoint is served. The signal itself is acted on in after_frame.
  engine::drain_signal_wake();
  serve_endpoint();
}

void ServerOps::update_rest(bool hosting) {
  const auto* net = engine::net::NetworkManager::find(eng_);
  // Draining makes this false, which forces remote to 0 and rest to false below. With 3
  // connections on a host, remote is 2.
  const bool serving = hosting && net && net->is_server_active() && !draining();
  // The host's own connection holds a dedicated server's placeholder, not a player.
  const int remote = serving ? net->connection_count() - (net->is_host() ? 1 : 0) : 0;
  const auto now = std::chrono::steady_clock::now();
  if (remote > 0) {
    played_ = true;
    empty_since_.reset();
  } else if (played_ && !empty_since_) {
    // Set only on the first empty frame, so the 30 s run from the moment the last player left; a
    // player who returns clears it above.
    empty_since_ = now;
  }
  // Running, not in its end's countdown (which goes on to the next map by itself).
  const auto match = engine::ServerFigures::of(eng_).snapshot().match;
  const bool match_runs = match.has_value();
  // If the last player leaves at 100 s and nobody returns, the map is loaded again at about 130 s.
  // A match that nobody has joined has no empty_since_ and is never restarted here.
  if (serving && match_runs && empty_since_ &&
      std::chrono::duration<double>(now - *empty_since_).count() >= kFreshMatchAfterSeconds) {
    engine::log_info("Nobody has played on " + reported_scene_ + " for " +
                     std::to_string(static_cast<int>(kFreshMatchAfterSeconds)) +
                     " s: its match starts afresh for the next players");
    // Cleared by hand because the same map is loaded again: after_frame resets these only when the
    // scene's name changes.
    played_ = false;
    empty_since_.reset();
    engine::net::NetworkManager::find(eng_)->server_change_scene(reported_scene_);
    // resting_ needs no update here: it is already false, since no rest can begin while played_ is
    // set.
    return;
  }
  const auto* render = eng_.system<engine::RenderSystem>();
  const bool draws = render && render->has_window();
  // The match must count nobody too: in a map's first frames it may still count the server's
  // own placeholder, and a rest would hold that count.
  const bool rest = serving && match_runs && match->players == 0 && remote == 0 && !played_ && !draws;
  // Only the change into or out of a rest is acted on, so the log line and the memory trim happen
  // once per rest and not on each pass.
  if (rest && !resting_) {
    engine::log_info("Server resting: nobody is connected, the match holds until a player comes");
    // What the map's load and the last players freed goes back to the system while it rests.
    ::malloc_trim(0);
  } else if (!rest && resting_) {
    engine::log_info("Server awake");
  }
  resting_ = rest;
}

std::optional<int> ServerOps::endpoint_port() const {
  if (!endpoint_) return std::nullopt;
  return endpoint_->port();
}

// Brings the endpoint in line with options_, at start and after a reload. Returns true when no
// port is asked for, when address and port are unchanged (the listener is left running), or when
// an endpoint serves at the end, be it the new one or the restored old one.
bool ServerOps::apply_endpoint() {
  if (!options_.metrics_port) {
    if (endpoint_) engine::log_info("Health and metrics endpoint off");
    endpoint_.reset();
    return true;
  }
  engine::HealthEndpointSettings settings;
  settings.address = options_.metrics_address;
  settings.port = *options_.metrics_port;
  settings.version = version();
  std::optional<engine::HealthEndpointSettings> before;
  if (endpoint_) {
    before = endpoint_->settings();
    if (before->address == settings.address && before->port == settings.port) return true;
  }
  endpoint_.reset();  // free the old port first: the new settings may name the same one
  endpoint_ = engine::HealthEndpoint::start(settings, engine::ServerFigures::of(eng_));
  if (!endpoint_ && before) {
    engine::log_error("Health and metrics stay on " + before->address + ":" + std::to_string(before->port));
    // The old port was already given up, so this start can fail too; endpoint_ is then null and
    // the result is false.
    endpoint_ = engine::HealthEndpoint::start(*before, engine::ServerFigures::of(eng_));
  }
  return endpoint_ != nullptr;
}

void ServerOps::after_frame(double frame_seconds) {
  auto& figures = engine::ServerFigures::of(eng_);
  figures.record_tick(frame_seconds);
  if (const std::string& scene = eng_.scene().name(); scene != reported_scene_) {
    reported_scene_ = scene;
    figures.report_map(scene);
    // Running a map means it hosts: players may be sent to it.
    const bool hosting = std::find(lobby::kMapScenes.begin(), lobby::kMapScenes.end(), scene) != lobby::kMapScenes.end();
    figures.set_hosting(hosting);
    hosting_ = hosting;
    played_ = false;  // a new map, a new match
    empty_since_.reset();
    // Sent again for each new map, but not during a drain, when no new players should be sent
    // here.
    if (agones_ && hosting && !draining()) agones_->ready();
  }
  serve_endpoint();
  if (auto* net = engine::net::NetworkManager::find(eng_); net && net->is_server_active()) {
    const engine::net::TransportStats traffic = net->traffic();
    figures.report_network({traffic.bytes_received, traffic.bytes_sent, net->refused_messages()});
  }
  if (engine::take_reload_signal()) reload();

  const int stops = engine::stop_signals_received();
  // The signal count stays above 0 after the first signal, so the draining() test keeps later
  // frames from restarting the drain's clock.
  if (stops > 0 && !draining()) begin_drain();
  update_rest(hosting_);
  if (!draining()) return;
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - *drain_started_).count();
  const bool let_go = engine::ServerDrain::of(eng_).finished();
  // Clients let go after 0.5 s still leave the server up until 2 s, unless a second signal came.
  // If they are not let go, it stops once more than 10 s have passed.
  if (let_go && (waited >= kDrainShortestSeconds || stops > 1)) {
    engine::log_info("Server stopped");
  } else if (stops > 1) {
    engine::log_info("Server stopped by a second signal before its clients were let go");
  } else if (waited > kDrainLimitSeconds) {
    engine::log_info("Server stopped: its clients were not let go within " +
                     std::to_string(static_cast<int>(kDrainLimitSeconds)) + " s");
  } else {
    return;
  }
  stop();
}

void ServerOps::stop() {
  if (agones_) agones_->shutdown();  // sent before the process ends (the client's destructor waits)
  eng_.request_quit(0);
}

void ServerOps::begin_drain() {
  engine::log_info("Server draining: the clients are told, and it stops at the next safe point");
  // This alone makes draining() true, and nothing here clears it: a drain cannot be called off.
  drain_started_ = std::chrono::steady_clock::now();
  engine::ServerFigures::of(eng_).set_draining(true);
  engine::ServerDrain::of(eng_).begin();
}

bool ServerOps::reload() {
  if (options_.options_file.empty()) {
    engine::log_info("Server options: no options file to read again (--options-file)");
    return false;
  }
  std::string error;
  // Resolved into a separate value, so a bad file leaves options_ and the running server as they
  // were.
  auto fresh = resolve_options(command_line_, error, options_.program);
  if (!fresh) {
    engine::log_error("Server options not reloaded: " + error);
    return false;
  }
  // Must come before apply_endpoint, which reads the port and address from options_.
  options_ = std::move(*fresh);
  engine::log_info("Server options reloaded from " + options_.options_file +
                   "; the match's options take effect when the server next hosts");
  lobby::set_server_settings(eng_, options_.server_settings);
  lobby::set_online_trust(eng_, options_.online_trust);
  apply_endpoint();
  return true;
}

}  // namespace app
