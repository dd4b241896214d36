// A dedicated server's place in the list services it was told of (`--register-with`): while
// it serves a match it announces itself to each every 10 s (name, map, players, most players,
// time left, version), answers their challenges on its game port, and withdraws when it
// drains. It lives on "NetworkManager" beside the advertiser, so it goes with the manager
// from the lobby into every match. A player's game never registers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/http/http_fetch.h"
#include "engine/ops/drain.h"
#include "online/list_protocol.h"

namespace online {

// Answers the list services' challenges from the game port with this process's token, at
// most `per_second` a second. Installed for as long as it lives.
class ChallengeAnswerer {
 public:
  explicit ChallengeAnswerer(std::string token, double per_second = 20);
  ~ChallengeAnswerer();
  ChallengeAnswerer(const ChallengeAnswerer&) = delete;
  ChallengeAnswerer& operator=(const ChallengeAnswerer&) = delete;
  std::uint64_t answered() const { return answered_; }

 private:
  std::string token_;
  double per_second_;
  double budget_;
  double at_ = 0;
  std::uint64_t answered_ = 0;
};

class ListRegistration final : public engine::Behaviour, public engine::DrainParticipant {
 public:
  // The list services' addresses; empty: the dedicated server's --register-with.
  std::vector<std::string> RegisterWith;
  float BeatSeconds = 8;  // until a list service says otherwise in its reply

  void on_start() override;
  void on_frame() override;
  void on_destroy() override;
  void Beat();

  void begin_drain() override;
  bool drained() const override;

  // The announcement the next beat sends (nothing while this peer serves no match).
  std::optional<Announcement> announcement() const;

  static void describe(engine::ClassBuilder<ListRegistration>& c);

 private:
  struct ServiceLink {
    engine::http::Url url;
    std::shared_ptr<engine::http::Fetch> pending;
    std::string last_outcome;  // told once per change
  };
  void send(ServiceLink& link, const char* method, std::string body);

  std::string token_;
  std::unique_ptr<ChallengeAnswerer> answerer_;
  std::vector<ServiceLink> services_;
  std::uint16_t announced_port_ = 0;
  double last_beat_ = 0;
  bool withdrawn_ = false;
  double withdraw_started_ = 0;
};

}  // namespace online
