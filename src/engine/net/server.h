// The server's side of the connection manager: the connections (the host's own client
// among them), their joins, ready handshakes and offences; the networked objects it serves
// to each (spawns and destroys on the World channel); a snapshot to each every tick, as the
// differences from the last one that connection acknowledged; the poses owners report of
// their own objects; the commands it runs for their owners and the client calls it sends.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/object.h"
#include "engine/core/value.h"
#include "engine/net/bit_stream.h"
#include "engine/net/clock_sync.h"
#include "engine/net/protocol.h"
#include "engine/net/refusal_log.h"
#include "engine/net/snapshot.h"
#include "engine/net/transport.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"

namespace engine {
class Component;
class Engine;
class GameObject;
class LoadOperation;
struct InstantiateOptions;
struct OperationInfo;
}  // namespace engine

namespace engine::net {

class NetworkIdentity;
class NetworkManager;
class NetworkPose;
struct ConnectionInfo;

// Connections still joining (connected, not yet ready in the server's scene): at most this
// many at once beside the joined ones, and each closed when it has not finished within
// kJoinTimeout, so that connections that never finish cannot keep a join out.
// A player already in the match has longer to load the next scene.
inline constexpr int kMaxJoining = 16;
inline constexpr double kJoinTimeout = 8.0;
inline constexpr double kSceneChangeTimeout = 30.0;

class Server {
 public:
  Server(NetworkManager& manager, std::unique_ptr<Transport> transport);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves the current scene, or starts switching to `scene` first.
  void start(const std::string& scene, bool switch_to_it);
  // Tells every remote client that the server stops, and closes the socket.
  void stop();
  // The manager goes down with its scene: close without touching any object.
  void close() { transport_->close(); }

  // ---- the host's own client ----
  void add_local_connection();
  bool has_local_connection() const;
  // Loading the scene it serves (its objects are served once it is there).
  bool switching() const { return loading_ != nullptr; }

  // ---- the frame ----
  void receive();
  // Places the objects other peers move as they are shown here (between their reports).
  void show_owned_objects(double dt);
  // The tick's snapshots, when one is due.
  void send_due();

  // The server's timeline: seconds since it started serving.
  double now() const;
  // The moment shown here of the objects that clients move.
  double shown_time() const { return shown_time_; }

  void change_scene(const std::string& scene);

  int connection_count() const { return static_cast<int>(connections_.size()); }
  std::vector<ConnectionInfo> connections() const;
  int round_trip_ms(int connection) const;
  void disconnect(int connection);
  void drop(int connection);
  TransportStats stats() const { return transport_->stats(); }
  int wait_fd() const { return transport_->wait_fd(); }

  // ---- objects ----
  bool spawn(GameObject& object, int owner);
  void unspawn(GameObject& object);

  // ---- calls ----
  bool send_client_call(Component& behaviour, const OperationInfo& call, std::span<const Value> args);

 private:
  struct Connection {
    int id = 0;
    PeerId peer = 0;
    bool local = false;            // the host's own client: nothing goes over a socket
    bool ready = false;            // has loaded the server's current scene
    double joining_since = 0;      // when it was sent the scene it has yet to report ready in
    bool joined_before = false;    // was ready in an earlier scene
    std::unordered_set<std::uint32_t> observed;  // network ids spawned on this connection
    Handle<GameObject> player;
    OffenceScore offences;
    // What it has of the World channel and the snapshots: an object goes into its snapshots
    // once it has taken the object's spawn.
    std::uint32_t world_sent = 0, world_taken = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> spawned_at;  // network id -> its spawn's number
    std::uint32_t acked_tick = 0;
    std::deque<std::pair<std::uint32_t, SnapshotObjects>> sent;  // the snapshots it may acknowledge
  };

  Engine& engine() const;

  // joins and leaves
  void accept(PeerId peer, std::uint32_t version);
  int joined_count() const;
  int joining_count() const;
  void close_stalled_joins();
  // A refusal that costs: counted, logged within the log's rate, and closing the connection
  // once its offences reach the limit. `kind` groups the lines the log holds back.
  void offence(Connection& c, const std::string& what, const std::string& kind);
  void handle(Connection& c, const TransportEvent& e);
  void on_ready(Connection& c, WireReader& r);
  void make_ready(Connection& c);
  InstantiateOptions next_start_position();
  void scene_loaded();
  void send_scene_change(Connection& c);
  void send_world(Connection& c, std::span<const std::uint8_t> message);

  // objects
  void spawn_on(Connection& c, NetworkIdentity& id);
  void send_destroy(std::uint32_t net_id);
  void forget_destroyed();

  // snapshots
  void run_tick(std::uint32_t tick);
  ObjectSnapshot snapshot_of(NetworkIdentity& id, std::uint32_t tick_ms) const;
  void send_snapshot(Connection& c, std::uint32_t tick, const SnapshotObjects& all);
  void on_client_tick(Connection& c, WireReader& r);
  void take_owner_sample(Connection& c, const OwnerSample& s);
  void refuse_pose(Connection& c, NetworkPose& pose, const std::string& why);
  bool at_start_position(Vec3 position) const;

  // calls
  void on_command(Connection& c, WireReader& r);
  void send_to_ready(Channel channel, std::span<const std::uint8_t> message, std::uint32_t observed_id);

  NetworkManager& manager_;
  std::unique_ptr<Transport> transport_;
  std::map<int, Connection> connections_;
  std::map<PeerId, int> by_peer_;
  int next_connection_ = 1;
  std::uint32_t generation_ = 0;
  std::string scene_;                        // the scene clients must load
  std::shared_ptr<LoadOperation> loading_;   // the server's own switch to it
  std::unordered_map<std::uint32_t, Handle<GameObject>> live_;  // every networked object it serves
  double started_ = 0;                       // the clock's time when it started serving
  std::uint32_t tick_ = 0;                   // the last tick sent
  std::uint32_t tick_ms_ = 0;                // and its time
  StampClock owners_;                        // the owners' reports as they arrive
  double shown_time_ = 0;
  std::size_t next_start_ = 0;  // the start position the next player takes
  RefusalLog refusals_;
  std::uint32_t connect_code_;  // what a client of the same build connects with
  WireWriter writer_, part_;
  BitWriter bits_;
};

}  // namespace engine::net
