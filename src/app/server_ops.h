// What a dedicated server does around the engine's loop for its operators: the frame times, the
// running scene and the connection manager's traffic go to the server figures, the health and
// metrics endpoint serves them,
// SIGTERM or SIGINT drain the server and end it between two frames, SIGHUP re-reads its options;
// under Agones the sidecar hears that the server is ready, healthy and shutting down. With
// nobody to serve the server rests: no frames, its world held still, until someone comes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace engine {
class AgonesSdk;
class Engine;
class HealthEndpoint;
}  // namespace engine

namespace app {

class ServerOps {
 public:
  // The longest a drain waits for its participants before the server stops anyway.
  static constexpr double kDrainLimitSeconds = 10;
  // The shortest drain: the endpoint says "draining" at least this long, so that probes and
  // load balancers see it even when nobody had to be let go.
  static constexpr double kDrainShortestSeconds = 2;
  // A match that players have left goes on this long (a player who dropped may come back to
  // it), then starts afresh on the same map for the next ones, and the server rests.
  static constexpr double kFreshMatchAfterSeconds = 30;
  // The longest a rest goes without a frame: liveness and the sidecar's pings go on.
  static constexpr double kLongestRestSeconds = 1;

  // `command_line`: the words the process was started with (the options file is read again
  // under them on SIGHUP). Installs the signal handlers and starts the endpoint when asked.
  ServerOps(engine::Engine& eng, Options options, std::vector<std::string> command_line);
  ~ServerOps();
  ServerOps(const ServerOps&) = delete;
  ServerOps& operator=(const ServerOps&) = delete;

  // Between two frames (the loop's safe point): `frame_seconds` is the frame's own time,
  // without the sleep after it.
  void after_frame(double frame_seconds);
  // Answers the endpoint's requests that are ready (after_frame does it too); never blocks.
  void serve_endpoint();
  // Whether the loop may rest after this frame: a headless server that hosts a match nobody
  // is connected to (or has played in since its map started), and that does not drain.
  bool may_rest() const { return resting_; }
  // The rest's wait: until the game port, the endpoint or a signal has something, or
  // `seconds` (at most kLongestRestSeconds) have passed. Requests that came are answered.
  void wait(double seconds);
  // What SIGHUP does: reads the options again (the file, then the command line) and applies
  // those that can change while running. A bad file is logged and changes nothing.
  bool reload();

  // False when the endpoint was asked for and could not listen (the server should not run).
  bool started() const { return started_; }
  const Options& options() const { return options_; }
  bool draining() const { return drain_started_.has_value(); }
  // The endpoint's bound port, when it serves.
  std::optional<int> endpoint_port() const;

 private:
  bool apply_endpoint();
  void begin_drain();
  void stop();
  // Decides the rest after a frame; starts a match afresh that its players have left.
  void update_rest(bool hosting);

  engine::Engine& eng_;
  Options options_;
  std::vector<std::string> command_line_;
  std::unique_ptr<engine::HealthEndpoint> endpoint_;
  std::unique_ptr<engine::AgonesSdk> agones_;  // only under Agones
  std::string reported_scene_;
  bool hosting_ = false;
  bool played_ = false;  // someone was connected since this map started
  std::optional<std::chrono::steady_clock::time_point> empty_since_;  // when the last one left
  bool resting_ = false;
  std::optional<std::chrono::steady_clock::time_point> drain_started_;
  bool started_ = false;
};

}  // namespace app
