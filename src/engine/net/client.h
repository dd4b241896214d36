// A client's side of the connection manager: finding and joining its server, loading the
// scene the server names and reporting ready, creating and destroying the server's objects
// here, taking the snapshots (their state and poses) and client calls, showing the others'
// objects a little in the past on the server's timeline, and sending each tick what it holds
// and where its own objects are, and the commands it issues. It holds its server to the same
// bounds the server holds its clients to: too many bad messages and it leaves.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "engine/core/value.h"
#include "engine/net/clock_sync.h"
#include "engine/net/snapshot.h"
#include "engine/net/transport.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"

namespace engine {
class Component;
class Engine;
class LoadOperation;
struct OperationInfo;
namespace os {
class NameLookup;
}
}  // namespace engine

namespace engine::net {

class NetworkManager;

// How a client's connection ended, for the manager to act on once the client is done.
struct ClientEnding {
  bool was_connected = false;
  bool server_gone = false;          // the server closed or was lost: nothing to tell it
  std::optional<int> error;          // a client error for the handlers
  std::optional<CloseReason> how;    // how the server's side ended a connection that was up
};

class Client {
 public:
  explicit Client(NetworkManager& manager);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Looks the server up, and connects when its address needs no look-up.
  void start() { progress(); }

  // ---- the frame ----
  // Follows the look-up, the connection and the scene load; then takes what came.
  void receive();
  void send_due(double dt);

  // Set once the connection has ended (or could not start); the client does nothing more.
  const std::optional<ClientEnding>& ending() const { return ending_; }
  bool connected() const { return connected_; }
  // Seconds since anything last came from the server (0 until connected).
  double quiet_seconds() const;
  // The moment of the server's timeline its objects are shown at here.
  double shown_time() const { return shown_time_; }
  int round_trip_ms() const;
  TransportStats stats() const;
  // Closes the connection (telling the server, unless it is the server that went).
  void close(bool tell_server);

  bool send_command(Component& behaviour, const OperationInfo& call, std::span<const Value> args);

 private:
  Engine& engine() const;
  void progress();
  void connect(const os::Endpoint& server);
  void handle(const TransportEvent& e);
  void on_disconnected(CloseReason reason);
  void end(ClientEnding ending);
  void offence(const std::string& what);

  void on_spawn(WireReader& r, std::span<const std::uint8_t> body);
  void on_destroy(WireReader& r);
  void on_snapshot(std::span<const std::uint8_t> message);
  void apply_snapshot(std::uint32_t tick_ms, const ReadSnapshot& snapshot);
  void on_scene_change(WireReader& r);
  void on_call(WireReader& r, const TransportEvent& e);
  // Calls and spawns travel apart: a call on an object whose spawn is still on its way waits
  // for it (a while, and a bounded number of them).
  void hold_call(std::uint32_t net_id, const TransportEvent& e);
  void run_held_calls(std::uint32_t net_id);
  void forget_held_calls(double now);
  // The others' objects where they are shown now; destroys that are due.
  void show_objects(double dt);
  void send_tick();

  NetworkManager& manager_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<os::NameLookup> lookup_;
  PeerId server_ = 0;
  bool connected_ = false;
  double last_heard_ = 0;
  std::uint32_t generation_ = 0;
  std::shared_ptr<LoadOperation> loading_;  // the server's scene, held until read
  StampClock server_clock_;  // the server's timeline, read from the snapshots
  double shown_time_ = 0;
  double last_frame_ = 0;
  std::uint32_t world_taken_ = 0;
  std::deque<std::pair<std::uint32_t, SnapshotObjects>> snapshots_;  // the ones it may be sent against
  double tick_clock_ = 0;
  double stamp_offset_ = 0;  // this client's stamps less its clock
  bool stamps_started_ = false;
  struct DueDestroy {
    std::uint32_t net_id = 0;
    double time = 0;    // when it ended on the server
    double heard = 0;   // when the word came (a bound on the wait)
  };
  std::vector<DueDestroy> due_destroys_;
  int offences_ = 0;
  std::optional<ClientEnding> ending_;
  struct HeldCall {
    double since = 0;
    TransportEvent message;
  };
  std::map<std::uint32_t, std::deque<HeldCall>> held_calls_;
  std::size_t held_count_ = 0;
  std::set<std::uint32_t> destroyed_;  // ids destroyed here: a late call on one is dropped
  WireWriter writer_;
};

}  // namespace engine::net
