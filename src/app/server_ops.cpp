#include "app/server_ops.h"

#include <algorithm>

#include "app/engine_setup.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/net/network_manager.h"
#include "engine/ops/agones_sdk.h"
#include "engine/ops/drain.h"
#include "engine/ops/health_endpoint.h"
#include "engine/ops/server_figures.h"
#include "engine/ops/signals.h"
#include "lobby/lobby_rules.h"
#include "lobby/online_trust.h"
#include "lobby/server_settings.h"

namespace app {

ServerOps::ServerOps(engine::Engine& eng, Options options, std::vector<std::string> command_line)
    : eng_(eng), options_(std::move(options)), command_line_(std::move(command_line)) {
  engine::install_server_signal_handlers();
  started_ = apply_endpoint();
  agones_ = engine::AgonesSdk::from_environment(engine::ServerFigures::of(eng_));
}

ServerOps::~ServerOps() = default;

void ServerOps::serve_endpoint() {
  if (endpoint_) endpoint_->serve();
}

std::optional<int> ServerOps::endpoint_port() const {
  if (!endpoint_) return std::nullopt;
  return endpoint_->port();
}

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
    if (agones_ && hosting && !draining()) agones_->ready();
  }
  serve_endpoint();
  if (auto* net = engine::net::NetworkManager::find(eng_); net && net->is_server_active()) {
    const engine::net::TransportStats traffic = net->traffic();
    figures.report_network({traffic.bytes_received, traffic.bytes_sent, net->refused_messages()});
  }
  if (engine::take_reload_signal()) reload();

  const int stops = engine::stop_signals_received();
  if (stops > 0 && !draining()) begin_drain();
  if (!draining()) return;
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - *drain_started_).count();
  const bool let_go = engine::ServerDrain::of(eng_).finished();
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
  auto fresh = resolve_options(command_line_, error, options_.program);
  if (!fresh) {
    engine::log_error("Server options not reloaded: " + error);
    return false;
  }
  options_ = std::move(*fresh);
  engine::log_info("Server options reloaded from " + options_.options_file +
                   "; the match's options take effect when the server next hosts");
  lobby::set_server_settings(eng_, options_.server_settings);
  lobby::set_online_trust(eng_, options_.online_trust);
  apply_endpoint();
  return true;
}

}  // namespace app
