// The match's part of the in-level interface: the HUD's clock, player count, connection
// quality and health, the countdown to the next map and the ranked scoreboard.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/math/rounding.h"
#include "engine/net/network_manager.h"
#include "engine/prefs/preference_store.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/rect_transform.h"
#include "foundation/prefs/keys.h"
#include "hud/ui.h"
#include "level/match_seam.h"
#include "level/player.h"

namespace game {

using engine::GameObject;
using engine::Handle;

namespace {

const engine::Color kGoodLink{0, 1, 0, 1};
const engine::Color kFairLink{1, 0.9215686f, 0.0156863f, 1};
const engine::Color kBadLink{1, 0, 0, 1};
const engine::Color kOwnRow{0.5f, 0.5f, 0.5f, 1};

constexpr float kScoreRowHeight = 50;
constexpr float kFirstRowY = -25;

// An empty handle is skipped, so labels a scene does not have need no check by the callers.
// Without a colour the label keeps the one it has.
void set_label(const Handle<engine::Text>& t, const std::string& text, const engine::Color* colour = nullptr) {
  if (!t) return;
  t->set_text(text);
  if (colour) t->set_color(*colour);
}

// Reads a field by its registered name, so this code needs no knowledge of the component's own
// type. The fallback covers both a missing field and one that does not hold an int.
int int_field(const engine::Component& c, std::string_view name, int fallback) {
  const auto v = engine::get_field(c, name);
  const auto i = v ? v->as_int() : std::nullopt;
  return i ? *i : fallback;
}

bool bool_field(const engine::Component& c, std::string_view name) {
  const auto v = engine::get_field(c, name);
  const auto b = v ? v->as_bool() : std::nullopt;
  return b && *b;
}

// The scoreboard's columns come as separate vectors, and one shorter than the names yields the
// fallback instead of a read past its end.
template <class T>
T at_or(const std::vector<T>& column, std::size_t i, T fallback) {
  return i < column.size() ? column[i] : fallback;
}

}  // namespace

// ---- the HUD in a match ----------------------------------------------------------------

bool UI::update_match_bar() {
  // The clock and player count come before any test of PM, so they stay current while the tank's
  // networked half is still being looked for.
  set_label(MTime, format_match_clock(TimeM, TimeS));
  set_label(MPlayers, std::to_string(TotalPlayers) + "/" + std::to_string(MaxPlayers));
  if (!PM) {
    // Until the networked half of the local tank is known the bar reads empty.
    if (EnemyTanks) {
      EnemyTanks->set_max_value(100);
      EnemyTanks->set_value(0);
    }
    set_label(EnemyTanksText, "Slow Connection...");
    // The lookup is repeated on each call until it succeeds. The call that finds the component
    // passes the next test and goes on to the health text, so the waiting text does not stay for
    // another update.
    if (GC && GC->playerScript) PM = GC->playerScript->game_object().get_component(kNetworkedPlayerClass);
  }
  if (!PM) return true;
  // The order sets the priority: a quiet server hides the other two states, and a headless one is
  // reported without a latency figure.
  if (const int quiet = server_quiet_seconds(); quiet > 0) {
    set_label(Connection, "Server quiet for " + std::to_string(quiet) + " s", &kBadLink);
  } else if (bool_field(*PM, "Headless")) {
    set_label(Connection, "Server Online", &kGoodLink);
  } else if (!Platencies.empty()) {
    const std::string own = GC && GC->Player ? GC->Player->name() : std::string();
    // Pnames and Platencies are matched by index, and the first entry with the own name counts. If
    // the name is at index 3 but only three latencies have arrived, the call returns false and
    // leaves the health bar as it was.
    const auto found = std::find(Pnames.begin(), Pnames.end(), own);
    const std::size_t at = std::size_t(found - Pnames.begin());
    if (found == Pnames.end() || at >= Platencies.size()) return false;
    show_connection_quality(Platencies[at]);
  }
  // A dying tank shows 0 whatever its Health field says; without a readable field the bar shows
  // 100.
  const bool dying = GC && GC->playerScript && GC->playerScript->Dying;
  const int health = dying ? 0 : int_field(*PM, "Health", 100);
  if (EnemyTanks) {
    EnemyTanks->set_max_value(100);
    EnemyTanks->set_value(float(health));
  }
  set_label(EnemyTanksText, "Health: " + std::to_string(health) + " / 100");
  return true;
}

// Whole seconds this client's server has been quiet, once it is a second: the snapshots come
// 30 times a second, so that is trouble, shown before the silence time-out ends the match.
int UI::server_quiet_seconds() const {
  // Without a network manager the result is 0, which the caller takes as not quiet.
  const engine::net::NetworkManager* network = GC ? GC->NetworkControl.get() : nullptr;
  return network ? int(network->server_quiet_seconds()) : 0;
}

// The round trip the server measured to this client, in milliseconds.
void UI::show_connection_quality(int latency) {
  // Each bound belongs to the next worse band: 49 is excellent, 50 is good and 300 is already bad.
  if (latency < 50) set_label(Connection, "Excellent Connection", &kGoodLink);
  else if (latency < 100) set_label(Connection, "Good Connection", &kGoodLink);
  else if (latency < 200) set_label(Connection, "OK Connection", &kFairLink);
  else if (latency < 300) set_label(Connection, "Poor Connection", &kFairLink);
  else set_label(Connection, "Bad Connection", &kBadLink);
}

// ---- the end of a match ------------------------------------------------------------------

void UI::UpdateServerEnd(int timeL, int /*nextLevel*/) {
  const std::string ended = "Match has ended: " + std::to_string(timeL) + " seconds untill next match";
  // MServerEnd is filled by the branch for late joiners below, so from their second update on they
  // come straight here. A player with the scoreboard open and no MServerEnd gets the countdown in
  // MatchCountdownText.
  if (MServerEnd) {
    if (GameUI) GameUI->set_active(false);
    MServerEnd->set_text(ended);
  } else if (!MultiplayerEndPanel || !MultiplayerEndPanel->active_self()) {
    // Joined during the countdown: no scoreboard, only the time to the next map.
    GameObject* text_object = Canvas ? Canvas->find_child("MEndText") : nullptr;
    MServerEnd = text_object ? text_object->get_component<engine::Text>() : nullptr;
    if (GameUI) GameUI->set_active(false);
    if (MServerEnd) {
      MServerEnd->set_text(ended);
      text_object->set_active(true);
    }
    engine::log_info("server has ended: " + std::to_string(timeL) + " Seconds left");
  } else if (MatchCountdownText) {
    MatchCountdownText->set_text("Next match starting in: " + std::to_string(timeL) + " Seconds");
  }
}

// The template row must survive, since the next scoreboard is copied from it. The copies are
// renamed when they are made, so the name tells them apart.
void UI::clear_score_rows() {
  if (!LeaderboardContent) return;
  for (engine::Transform* child : LeaderboardContent->transform().children()) {
    GameObject& row = child->game_object();
    if (row.name() != "PlayerScoreT") engine::destroy(&row);
  }
}

// Index i stands for the same player in each vector, and its place shown is i + 1. playerpos is
// zero-based; a value outside the rows, such as -1, highlights no row and earns no points.
void UI::MEndMatch(std::vector<std::string> names, std::vector<int> kills, std::vector<int> deaths,
                   std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score, int playerpos) {
  if (CN) CN->set_active(false);
  GameObject* row_template = LeaderboardContent ? LeaderboardContent->find_child("PlayerScoreT") : nullptr;
  if (!row_template) engine::log_error("UI: no scoreboard row \"PlayerScoreT\" under the leaderboard's content");
  // A second scoreboard replaces the first rather than stacking under it.
  clear_score_rows();
  const std::size_t rows = names.size();
  if (row_template) row_template->set_active(true);
  for (std::size_t i = 0; row_template && i < rows; ++i) {
    GameObject* row = game_object().scene()->instantiate(*row_template, LeaderboardContent.get());
    if (!row) continue;
    row->set_name("PlayerScore " + std::to_string(i + 1));
    // Rows are stacked downward: the first three sit at -25, -75 and -125.
    if (auto* rt = row->get_component<engine::RectTransform>())
      rt->set_anchored_position(engine::Vec2(0, kFirstRowY - kScoreRowHeight * float(i)));
    // A column missing from the row's layout is skipped and the others are still filled.
    auto cell = [row](const char* column, const std::string& text) {
      if (GameObject* o = row->find_child(column))
        if (auto* t = o->get_component<engine::Text>()) t->set_text(text);
    };
    cell("Place", std::to_string(i + 1));
    cell("Name", names[i]);
    cell("Kills", std::to_string(at_or(kills, i, 0)));
    cell("Deaths", std::to_string(at_or(deaths, i, 0)));
    cell("Accuracy", std::to_string(at_or(accuracy, i, 0)) + "%");
    cell("Hits", std::to_string(at_or(hits, i, 0)));
    cell("Score", std::to_string(at_or(score, i, 0)));
    if (int(i) == playerpos)
      if (auto* image = row->get_component<engine::Image>()) image->set_color(kOwnRow);
  }
  auto& store = engine().prefs();
  if (playerpos >= 0 && std::size_t(playerpos) < rows) {
    // A zero or negative score leaves the stored points untouched, and the saturating sum holds at
    // the int limit instead of wrapping.
    const int own_score = at_or(score, std::size_t(playerpos), 0);
    if (own_score > 0) store.set_int(keys::Points, engine::saturating_add(store.get_int(keys::Points), own_score));
  }
  if (row_template) row_template->set_active(false);
  if (MultiplayerEndPanel) MultiplayerEndPanel->set_active(true);
  if (GameUI) GameUI->set_active(false);
  // The height minus the size delta is the part that comes from the anchors, so taking it off
  // leaves a height of exactly 50 per row. With height 300, delta -100 and four rows, the new
  // delta is 200 - 300 - 100 = -200, and the 400 from the anchors shrinks to 200.
  if (LeaderboardContent)
    if (auto* rt = LeaderboardContent->get_component<engine::RectTransform>())
      rt->set_size_delta(engine::Vec2(0, kScoreRowHeight * float(rows) - rt->rect().height + rt->size_delta().y));
  // Only the host picks the next map.
  if (MultiplayerEndPanel)
    if (GameObject* list = MultiplayerEndPanel->find_child("LevelSelect"))
      if (auto* dropdown = list->get_component<engine::Dropdown>())
        dropdown->set_interactable(GC && GC->NetworkControl && GC->NetworkControl->is_server_active());
  if (GC) GC->BankBolts();
  // Saving comes after the score has been added to Points, so the new total is included.
  store.save();
  if (CN) CN->set_active(false);
}

}  // namespace game
