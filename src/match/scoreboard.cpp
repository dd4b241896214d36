/*
 * Turns the raw tallies of a finished match into a ranked scoreboard and works out the map, player
 * cap and bot count for the next one. rank scores the participants through score, places them
 * through ranks and fills the columns, while the map lookups read kMaps. No state is kept here
 * between calls.
 */
#include "match/scoreboard.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "engine/math/random.h"

namespace game::scoreboard {

int accuracy(int shots, int hits) {
  // Returning here keeps zero shots away from the division. With 3 shots and 2 hits the ratio is
  // about 0.667 and the result 66.
  if (shots == 0 || hits == 0) return 0;
  const float ratio = static_cast<float>(hits) / static_cast<float>(shots);
  return static_cast<int>(ratio * 100.0f);
}

int score(int shots, int hits, int kills, int deaths) {
  const float balance = 8.0f * static_cast<float>(kills - deaths);
  if (shots == 0 || hits == 0) return static_cast<int>(balance);
  const float ratio = static_cast<float>(hits) / static_cast<float>(shots);
  // Truncated once, after the sum: 10 shots, 4 hits, 2 kills and 1 death give 1.6 + 8 = 9.6, so 9.
  return static_cast<int>(ratio * static_cast<float>(hits) + balance);
}

std::vector<int> ranks(const std::vector<int>& scores) {
  std::vector<int> descending = scores;
  std::sort(descending.begin(), descending.end(), std::greater<>());
  std::vector<int> result;
  result.reserve(scores.size());
  for (int s : scores) {
    // The position of the first match equals the number of higher scores, so ties share it.
    const auto first = std::find(descending.begin(), descending.end(), s);
    result.push_back(static_cast<int>(first - descending.begin()));
  }
  return result;
}

Board rank(const std::vector<Tally>& participants) {
  std::vector<int> scores;
  scores.reserve(participants.size());
  for (const Tally& p : participants) scores.push_back(score(p.shots, p.hits, p.kills, p.deaths));
  const std::vector<int> rank_of = ranks(scores);

  std::vector<std::size_t> order(participants.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank_of[a] < rank_of[b]; });

  Board board;
  for (std::size_t i : order) {
    const Tally& p = participants[i];
    board.names.push_back(p.name);
    board.kills.push_back(p.kills);
    board.deaths.push_back(p.deaths);
    board.accuracy.push_back(accuracy(p.shots, p.hits));
    board.hits.push_back(p.hits);
  }
  // Sorted separately, yet still in step with the other columns: ascending rank is descending
  // score, and tied rows hold equal values.
  board.score = scores;
  std::sort(board.score.begin(), board.score.end(), std::greater<>());
  return board;
}

std::optional<int> map_index(std::string_view scene) {
  for (std::size_t i = 0; i < kMaps.size(); ++i)
    if (kMaps[i].scene == scene) return static_cast<int>(i);
  return std::nullopt;
}

std::string_view map_scene(int index) {
  return kMaps[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(kMaps.size()) - 1))].scene;
}

int capped_players(int index, int stored_max_players) {
  const int cap = kMaps[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(kMaps.size()) - 1))].player_cap;
  return std::min(stored_max_players, cap);
}

int suitable_maps(int participants, bool headless) {
  if (headless) return 4;
  // Each threshold is one above the cap of the first map it leaves out: 17 drops 9-Forest, capped
  // at 16. Test the highest first, since 21 passes the lower ones too.
  if (participants >= 21) return 1;
  if (participants >= 17) return 2;
  if (participants >= 15) return 3;
  if (participants >= 10) return 4;
  return 5;
}

int draw_next_map(int participants, bool headless, engine::Random& random) {
  return random.next(suitable_maps(participants, headless));
}

int bot_target(int max_players, int host_max_bots) {
  const int half = max_players / 2;
  // For 9 connections the halves are 4 and 5, giving 7; for 8 they are 4 and 4, giving 4.
  const int target = max_players - half > 4 ? half + 3 : half;
  return std::min(target, host_max_bots);
}

}  // namespace game::scoreboard
