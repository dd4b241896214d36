#include "online/list_registration.h"

#include <chrono>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/json_fields.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/net/network_manager.h"
#include "engine/net/out_of_band.h"
#include "engine/ops/server_figures.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"
#include "lobby/advertisement_sender.h"
#include "lobby/online_trust.h"
#include "lobby/server_settings.h"

namespace online {

namespace {

constexpr double kBeatCheck = 1.0;         // seconds between looks at whether a beat is due
constexpr double kWithdrawPatience = 3.0;  // how long a drain waits for the withdrawals

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- the challenge's answer ------------------------------------------------------------

ChallengeAnswerer::ChallengeAnswerer(std::string token, double per_second)
    : token_(std::move(token)), per_second_(per_second), budget_(per_second) {
  engine::net::set_out_of_band_responder(
      [this](std::span<const std::uint8_t> datagram, const engine::os::Endpoint&) -> std::optional<std::vector<std::uint8_t>> {
        const auto nonce = parse_challenge(datagram);
        if (!nonce) return std::nullopt;
        const double now = steady_seconds();
        budget_ = std::min(per_second_, budget_ + (now - at_) * per_second_);
        at_ = now;
        if (budget_ < 1) return std::nullopt;
        auto answer = answer_datagram(*nonce, token_);
        if (answer.size() > datagram.size()) return std::nullopt;  // never more than was asked
        budget_ -= 1;
        ++answered_;
        return answer;
      });
}

ChallengeAnswerer::~ChallengeAnswerer() { engine::net::set_out_of_band_responder({}); }

// ---- registration ----------------------------------------------------------------------

void ListRegistration::on_start() {
  if (engine().prefs().get_int(keys::Server) != 1) return;  // players' games never register
  const std::vector<std::string>& urls = RegisterWith.empty() ? lobby::server_settings(engine()).register_with : RegisterWith;
  for (const std::string& text : urls) {
    std::string error;
    const auto url = engine::http::parse_url(text, error);
    if (!url) {
      engine::log_error("List registration: " + error);
      continue;
    }
    if (const std::string warning = engine::http::plain_http_warning(*url, lobby::online_trust(engine())); !warning.empty())
      engine::log_info("List service " + url->to_string() + ": " + warning);
    services_.push_back({*url, nullptr, ""});
  }
  if (services_.empty()) return;
  token_ = random_hex(16);
  answerer_ = std::make_unique<ChallengeAnswerer>(token_);
  engine::ServerDrain::of(engine()).add(this);
  // On real time, like the beats themselves: a server resting with nobody connected (its game
  // time held) stays listed.
  invoke_repeating("Beat", kBeatCheck, kBeatCheck, engine::TimeBase::Real);
}

void ListRegistration::on_destroy() {
  engine::ServerDrain::of(engine()).remove(this);
  answerer_.reset();
}

std::optional<Announcement> ListRegistration::announcement() const {
  const auto* manager = game_object().get_component<engine::net::NetworkManager>();
  if (!manager || !manager->is_server_active() || manager->network_port <= 0) return std::nullopt;
  // Announced once the match runs (its map loaded, its numbers reported), not from the lobby.
  const engine::Scene* scene = game_object().scene();
  if (!scene || manager->online_scene.empty() || scene->name() != manager->online_scene) return std::nullopt;
  const auto* advertiser = game_object().get_component<lobby::LanAdvertiser>();
  const lobby::Advertisement ad = advertiser ? advertiser->current() : lobby::Advertisement{};
  Announcement a;
  a.port = static_cast<std::uint16_t>(manager->network_port);
  a.name = ad.server_name;
  a.map = lobby::map_name_of_scene(manager->online_scene);
  // A dedicated server's own connection holds its placeholder, not a player: one fewer fit.
  const int connections = ad.max_connections > 0 ? ad.max_connections : manager->max_connections;
  a.max_players = std::clamp(connections - 1, 1, kMaxPlayers);
  // The match's own count of who plays (bots aside) and its clock, once it reports them.
  const engine::FiguresSnapshot figures = engine::ServerFigures::of(engine()).snapshot();
  if (figures.match) {
    a.players = figures.match->players;
    a.time_left = std::isfinite(figures.match->seconds_left) ? int(std::max(0.0, figures.match->seconds_left)) : -1;
  } else {
    a.players = ad.players;
    a.time_left = ad.minutes * 60 + ad.seconds;
  }
  a.players = std::clamp(a.players, 0, a.max_players);
  a.time_left = std::clamp(a.time_left, -1, kMaxTimeLeft);
  a.version = game_version();
  a.token = token_;
  a.team = ad.mode.teams;
  a.powerups = ad.mode.powerups;
  return a;
}

// Asked every second; announces when a beat is due (at once when the match starts).
void ListRegistration::Beat() {
  if (withdrawn_) return;
  const double now = steady_seconds();
  if (announced_port_ != 0 && now - last_beat_ < BeatSeconds) return;
  const auto a = announcement();
  if (!a) return;
  last_beat_ = now;
  announced_port_ = a->port;
  const std::string body = announcement_json(*a);
  for (ServiceLink& link : services_)
    if (!link.pending) send(link, "POST", body);  // a service still answering the last beat skips one
}

void ListRegistration::send(ServiceLink& link, const char* method, std::string body) {
  engine::http::FetchRequest request;
  request.method = method;
  request.url = link.url;
  request.url.path = (link.url.path == "/" ? "" : link.url.path) + "/servers";
  request.body = std::move(body);
  request.timeout_seconds = 3;
  request.max_reply_bytes = 4096;
  request.trust = lobby::online_trust(engine());
  link.pending = engine::http::Fetch::start(std::move(request));
}

void ListRegistration::on_frame() {
  for (ServiceLink& link : services_) {
    if (!link.pending || !link.pending->done()) continue;
    const engine::http::FetchReply reply = link.pending->reply();
    link.pending.reset();
    std::string outcome;
    bool failed = false;
    if (!reply.answered()) {
      outcome = "cannot be used: " + reply.error;
      failed = true;
    } else if (reply.status == 200) {
      outcome = "lists this server";
    } else if (reply.status == 202) {
      outcome = "took the registration; its challenge is under way";
    } else if (reply.status == 204) {
      outcome = "took the withdrawal";
    } else {
      outcome = "refused the registration: " + std::to_string(reply.status) + " " + reply.body;
      failed = true;
    }
    // The service says how often it wants to hear from its servers.
    if (reply.status == 200 || reply.status == 202) {
      std::string error;
      if (const auto fields = engine::parse_json_fields(reply.body, error))
        if (const auto beat = fields->whole_number("beat_seconds", 1, 60)) BeatSeconds = float(*beat);
    }
    while (!outcome.empty() && (outcome.back() == '\n' || outcome.back() == ' ')) outcome.pop_back();
    if (outcome != link.last_outcome) {
      const std::string line = "List service " + link.url.to_string() + " " + outcome;
      failed ? engine::log_error(line) : engine::log_info(line);
    }
    link.last_outcome = outcome;
  }
}

void ListRegistration::begin_drain() {
  withdrawn_ = true;
  withdraw_started_ = steady_seconds();
  // The connection manager may have stopped already: the port is the one last announced.
  if (announced_port_ == 0) return;
  const std::string body = withdrawal_json({announced_port_, token_, std::nullopt});
  for (ServiceLink& link : services_) send(link, "DELETE", body);
}

bool ListRegistration::drained() const {
  if (steady_seconds() - withdraw_started_ > kWithdrawPatience) return true;
  for (const ServiceLink& link : services_)
    if (link.pending && !link.pending->done()) return false;
  return true;
}

void ListRegistration::describe(engine::ClassBuilder<ListRegistration>& c) {
  c.field("RegisterWith", &ListRegistration::RegisterWith)
      .field("BeatSeconds", &ListRegistration::BeatSeconds)
      .op("Beat", &ListRegistration::Beat);
}

}  // namespace online
