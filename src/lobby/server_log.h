// What a dedicated server tells its operator on standard output, one line each: a player who
// joins, a player who leaves, and every map it moves to. Sits on "NetworkManager" beside the
// connection manager, which carries it from scene to scene; quiet in a player's game.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace lobby {

class ServerLog final : public engine::Behaviour {
 public:
  void on_start() override;
  void on_frame() override;
  static void describe(engine::ClassBuilder<ServerLog>&) {}

  // Where the lines of `engine`'s server log go (tests): standard output unless set.
  static void set_output(engine::Engine& engine, std::ostream* out);

 private:
  void line(const std::string& text);

  bool active_ = false;
  std::string map_;
  struct Seen {
    std::string player;  // the player's name, once the match has given it one
  };
  std::map<int, Seen> connections_;
};

}  // namespace lobby
