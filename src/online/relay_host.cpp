/*
 * Takes a match from the credentials request to a hosted, listed game, one stage at a time.
 * create_match checks the service's URL and starts the request; on_frame then polls and moves from
 * Credentials through Allocating to Hosting, where it serves the bridge, sends beats and asks for
 * joiners. finish reports the outcome through the stored callback, and stop returns to Idle from
 * whichever stage was reached. One token per match is shared by the challenge answerer, the
 * announcements, the joiner requests and the withdrawal.
 */
#include "online/relay_host.h"

#include <chrono>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/json_fields.h"
#include "engine/log/log.h"
#include "engine/net/network_manager.h"
#include "engine/ops/server_figures.h"
#include "engine/os/name_lookup.h"
#include "engine/prefs/preference_store.h"
#include "lobby/advertisement.h"
#include "lobby/online_trust.h"
#include "online/list_registration.h"

namespace online {

namespace {

constexpr double kBeatSeconds = 8;
constexpr double kJoinersSeconds = 1;  // how soon a joiner is let in

double relay_clock_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}


}  // namespace

engine::http::FetchRequest RelayHost::request_to(const std::string& path, std::string body) const {
  engine::http::FetchRequest r;
  r.method = "POST";
  r.url = service_;
  // A root path of "/" is dropped so that "/relay" does not become "//relay"; a service under
  // "/list" gets "/list/relay".
  r.url.path = (service_.path == "/" ? "" : service_.path) + path;
  r.body = std::move(body);
  r.timeout_seconds = 3;
  r.max_reply_bytes = 4096;
  r.trust = lobby::online_trust(engine());
  return r;
}

void RelayHost::create_match(const std::string& service_url, std::uint16_t game_port, std::function<bool()> host,
                             std::function<void(bool, const std::string&)> done) {
  if (stage_ != Stage::Idle) {  // the match under way goes on
    // The new callback is called directly, because finish would stop the match under way.
    if (done) done(false, "a match is being created already");
    return;
  }
  done_ = std::move(done);
  host_ = std::move(host);
  std::string error;
  const auto url = engine::http::parse_url(service_url, error);
  if (!url) {
    finish(false, "no list service to ask for a relay (" + error + ")");
    return;
  }
  if (const std::string warning = engine::http::plain_http_warning(*url, lobby::online_trust(engine())); !warning.empty())
    engine::log_info("List service " + url->to_string() + ": " + warning);
  service_ = *url;
  game_port_ = game_port;
  token_ = random_hex(16);
  service_address_ = std::make_unique<engine::os::NameLookup>(service_.host);
  answerer_ = std::make_unique<ChallengeAnswerer>(token_);
  credentials_ = engine::http::Fetch::start(request_to("/relay", "{}"));
  stage_ = Stage::Credentials;
}

// A failure is cleaned up before the callback runs, so the callback finds the stage Idle and may
// call create_match again. done_ is emptied before the call, so an outcome is reported once and a
// callback stored during it is kept.
void RelayHost::finish(bool success, const std::string& reason) {
  if (!success) stop();
  if (auto done = std::exchange(done_, nullptr)) done(success, reason);
}

void RelayHost::on_frame() {
  const double now = relay_clock_seconds();
  if (stage_ == Stage::Idle) return;
  // The service's own challenge comes in through the relay: its address is let in.
  if (!service_permitted_ && service_address_ && service_address_->is_done() &&
      bridge_.state() == engine::net::TurnClient::State::Allocated) {
    if (const auto a = service_address_->address()) bridge_.permit(*a, now);
    service_permitted_ = true;
  }
  switch (stage_) {
    case Stage::Credentials: {
      if (!credentials_->done()) return;
      const engine::http::FetchReply reply = credentials_->reply();
      credentials_.reset();
      std::string error;
      // A status other than 200, a body that does not parse or a missing field leaves an empty
      // optional further down the chain, so one test below covers them all.
      const auto f = reply.status == 200 ? engine::parse_json_fields(reply.body, error) : std::nullopt;
      const auto relay = f ? f->string("relay") : std::nullopt;
      const auto endpoint = relay ? engine::os::Endpoint::parse(*relay) : std::nullopt;
      const auto username = f ? f->string("username") : std::nullopt;
      const auto password = f ? f->string("password") : std::nullopt;
      if (!endpoint || !username || !password) {
        finish(false, reply.answered() ? "the list service gave no relay (" + std::to_string(reply.status) + ")"
                                       : "the list service cannot be used: " + reply.error);
        return;
      }
      if (!bridge_.start(*endpoint, {*username, *password}, game_port_, now)) {
        finish(false, bridge_.error());
        return;
      }
      stage_ = Stage::Allocating;
      return;
    }
    case Stage::Allocating:
      bridge_.service(now);
      if (bridge_.state() == engine::net::TurnClient::State::Failed) {
        finish(false, bridge_.error());
        return;
      }
      if (bridge_.state() != engine::net::TurnClient::State::Allocated) return;
      stage_ = Stage::Hosting;
      // Success means that the relayed address exists. The callback is used up here, before host_
      // starts the local server, so a failed start is logged and the match stopped.
      finish(true, "");
      if (!host_ || !host_()) {
        engine::log_error("Hosting online failed: the local server could not start");
        stop();
      }
      return;
    case Stage::Hosting: {
      bridge_.service(now);
      const auto* manager = game_object().get_component<engine::net::NetworkManager>();
      // The server need not be active as soon as host_ returns. The flag remembers that it once
      // was, so an inactive manager ends the match only after that.
      if (manager && manager->is_server_active()) hosting_started_ = true;
      if (bridge_.state() == engine::net::TurnClient::State::Failed ||
          (hosting_started_ && (!manager || !manager->is_server_active()))) {
        if (bridge_.state() == engine::net::TurnClient::State::Failed) engine::log_error("The relay let go: " + bridge_.error());
        stop();
        return;
      }
      // A request still under way holds back the next one, so there is at most one beat and one
      // joiner request at a time.
      if (hosting_started_ && now >= next_beat_ && !beat_) announce(now);
      if (hosting_started_ && now >= next_joiners_ && !joiners_) {
        next_joiners_ = now + kJoinersSeconds;
        ask_for_joiners();
      }
      if (beat_ && beat_->done()) beat_.reset();
      if (joiners_ && joiners_->done()) {
        const engine::http::FetchReply reply = joiners_->reply();
        joiners_.reset();
        std::string error;
        const auto f = reply.status == 200 ? engine::parse_json_fields(reply.body, error) : std::nullopt;
        const std::string peers = f ? f->string("peers").value_or("") : "";
        // Walks a comma-separated list. In "a,bc" the first comma is at 1, so the next item starts
        // at 2; no further comma is found, min turns that into the length 4, and a start of 5 ends
        // the loop. An item that does not parse is skipped.
        for (size_t start = 0; start < peers.size();) {
          const size_t comma = std::min(peers.find(',', start), peers.size());
          if (const auto a = engine::os::Ipv4Address::parse(std::string_view(peers).substr(start, comma - start)))
            bridge_.permit(*a, now);
          start = comma + 1;
        }
      }
      return;
    }
    case Stage::Idle: return;
  }
}

void RelayHost::announce(double now) {
  // Set before the early return, so a missing manager or relayed address is tried again after a
  // beat's time and not on every frame.
  next_beat_ = now + kBeatSeconds;
  const auto* manager = game_object().get_component<engine::net::NetworkManager>();
  const auto relayed = bridge_.relayed();
  if (!manager || !relayed) return;
  Announcement a;
  a.port = relayed->port;
  a.name = MatchName;
  a.map = lobby::map_name_of_scene(manager->online_scene);
  a.max_players = std::clamp(MatchPlayers, 1, kMaxPlayers);
  const engine::FiguresSnapshot figures = engine::ServerFigures::of(engine()).snapshot();
  // The running match's own player count is preferred to the number of connections. The clamp
  // relies on max_players having been set just above.
  a.players = std::clamp(figures.match ? figures.match->players : manager->connection_count(), 0, a.max_players);
  // -1 stands for no match or no finite time; the finite test must come before the conversion to
  // int, which is undefined for infinity. 90.7 seconds are sent as 90.
  a.time_left = figures.match && std::isfinite(figures.match->seconds_left)
                    ? std::clamp(int(figures.match->seconds_left), 0, kMaxTimeLeft)
                    : -1;
  a.version = game_version();
  a.token = token_;
  a.relayed = relayed;
  const lobby::MatchMode mode = lobby::stored_match_mode(engine().prefs());
  a.team = mode.teams;
  a.powerups = mode.powerups;
  beat_ = engine::http::Fetch::start(request_to("/servers", announcement_json(a)));
}

void RelayHost::ask_for_joiners() {
  const auto relayed = bridge_.relayed();
  if (!relayed) return;
  joiners_ = engine::http::Fetch::start(request_to(
      "/servers/peers", "{\"relayed\":\"" + relayed->to_string() + "\",\"token\":\"" + token_ + "\"}"));
}

void RelayHost::stop() {
  // The withdrawal must be built before the bridge closes, since it names the relayed address.
  // Announcements are made only while Hosting, so earlier stages have nothing to withdraw, and a
  // second call from Idle sends nothing.
  if (stage_ == Stage::Hosting && bridge_.relayed()) {
    engine::http::FetchRequest r = request_to("/servers", withdrawal_json({bridge_.relayed()->port, token_, bridge_.relayed()}));
    r.method = "DELETE";
    engine::http::Fetch::start(std::move(r));  // finishes alone
  }
  bridge_.close();
  answerer_.reset();
  service_address_.reset();
  service_permitted_ = false;
  stage_ = Stage::Idle;
  hosting_started_ = false;
  credentials_.reset();
  beat_.reset();
  joiners_.reset();
}

void RelayHost::on_destroy() { stop(); }

void RelayHost::describe(engine::ClassBuilder<RelayHost>& c) {
  c.field("MatchName", &RelayHost::MatchName).field("MatchPlayers", &RelayHost::MatchPlayers);
}

}  // namespace online
