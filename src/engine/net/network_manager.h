// The connection manager (the component on the object "NetworkManager"): hosts, joins or
// serves a match and keeps every peer's networked objects in step. The server is the
// authority: it spawns and destroys objects on every peer (late joiners included), sends
// the replicated state that changed at a fixed rate, relays client calls, runs the
// commands that a connection sends on the objects it owns, and moves every client to a new
// scene with a ready handshake. A host is the server and a local client in one process:
// its own commands run at once and nothing of its own goes over a socket.
//
// Client errors reach the handlers given to `add_client_error_handler` with a code:
// 11 the server's name could not be resolved, 6 timed out or lost, 4 the server is full,
// 9 another protocol version, 5 the server sent bad messages.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/field_traits.h"
#include "engine/core/scene.h"
#include "engine/core/value.h"
#include "engine/net/client_error.h"
#include "engine/net/network_identity.h"
#include "engine/net/transport.h"

namespace engine {
template <class T>
class ClassBuilder;
class LoadOperation;
struct OperationInfo;
namespace os {
class NameLookup;
}
}  // namespace engine

namespace engine::net {

class WireReader;
class WireWriter;

// The host's own client is connection 0; remote clients are 1, 2, ...
inline constexpr int kLocalConnection = 0;
// Bad messages a connection may send before the server closes it.
inline constexpr int kMaxOffences = 8;

class Client;
class Server;

struct ConnectionInfo {
  int id = 0;
  int round_trip_ms = 0;
  bool ready = false;
  std::string player;  // its player object's name, if it has one
};

class NetworkManager final : public Component {
 public:
  // ---- set in the scene ----
  std::string network_address = "localhost";
  int network_port = 28000;
  // A server also takes WebSocket connections (browsers) on this TCP port: -1 no, 0 a free
  // one (then the one it is once serving).
  int websocket_port = -1;
  // A client connects over WebSocket (to a server's WebSocket port) instead of ENet; a
  // browser always does.
  bool connect_over_websocket = false;
  int max_connections = 8;
  std::string online_scene;   // where hosting or serving starts (empty: stay)
  std::string offline_scene;  // where a stopped client returns (empty: stay)
  TemplateRef player_template;                // one per connection, owned by it
  std::vector<TemplateRef> spawnable_templates;  // what the server may spawn, in order
  // Snapshots a second (the server's) and reports of its own objects a second (a client's).
  float tick_rate = 30;

  NetworkManager();
  ~NetworkManager() override;

  // The manager of the running engine, if any (the last one created).
  static NetworkManager* find(Engine& engine);

  // Tests give their own transports (the in-memory network, the lossy shim); ENet otherwise.
  void set_transport_factory(std::function<std::unique_ptr<Transport>()> factory) { factory_ = std::move(factory); }

  bool start_host();
  bool start_server();
  bool start_client();
  void stop_host();
  void stop_server();
  void stop_client();
  // Server: every client loads `scene` and reports ready before the server spawns its
  // objects there for it.
  void server_change_scene(const std::string& scene);

  bool is_server_active() const { return server_ != nullptr; }
  bool is_client_active() const { return client_active_; }
  bool is_client_connected() const;
  bool is_host() const { return is_server_active() && client_active_; }
  // Server: the connections, the host's own included.
  int connection_count() const;
  // Server: a descriptor that becomes readable when something arrives for it (its
  // transport's wait_fd), for a loop that waits on its sockets; -1 when there is none.
  int wait_fd() const;
  using ConnectionInfo = net::ConnectionInfo;
  std::vector<ConnectionInfo> connections() const;
  // The round trip of a connection (the server's), or of this client's connection to its
  // server (kLocalConnection on a client); 0 for the host's own.
  int round_trip_ms(int connection) const;
  // Client: the connection id the server gave this client (kLocalConnection on a host).
  int local_connection() const { return local_connection_; }
  // Client: how the server's side ended this client's last connection that was up, once:
  // Lost (it went silent: a killed or cut-off server), Closed (it stopped), Misbehaved (this
  // client left it for its bad messages). Nothing when this client left by itself, or was
  // refused while joining (its error handlers heard that).
  std::optional<CloseReason> take_connection_end();
  // Client: seconds since anything last came from its server; 0 on a host, a server, or before
  // the connection is up. The snapshots come 30 times a second, so a second of quiet is a sign
  // of trouble well before the silence time-out ends the connection.
  double server_quiet_seconds() const;

  int add_client_error_handler(std::function<void(int code)> handler);
  void remove_client_error_handler(int id);

  // ---- objects (server) ----
  // Gives `object` (a copy of a spawnable template) a network id and creates it on every
  // ready client; `owner` is a connection id or NetworkIdentity::kNoOwner.
  bool spawn(GameObject& object, int owner = -1);
  // Destroys a networked object here and on every client.
  void unspawn(GameObject& object);
  // Lets a connection go (its objects go with it); the host's own stops its local client.
  void disconnect(int connection);

  // ---- remote calls ----
  // A server command on one of this peer's objects: on a host it runs at once; on a client
  // it goes to the server. Logged and dropped where no client is active.
  bool issue_command(Component& behaviour, std::string_view call, std::span<const Value> args);
  // A client call: runs on every client's copy of the object, the host's own included.
  // Logged and dropped where no server is active.
  bool issue_client_call(Component& behaviour, std::string_view call, std::span<const Value> args);

  // Bytes this peer's transports sent and received (the `net` read-out, benchmarks).
  TransportStats traffic() const;
  // Messages from clients that this server refused (spoofed, unknown, malformed), since it
  // was created: the dedicated server's metrics report it.
  std::uint64_t refused_messages() const { return refused_messages_; }

  // Runs the network once: receive, then the fixed-rate sends (done by the frame hooks; a
  // benchmark calls it directly).
  void on_frame() override;
  void on_late_frame() override;
  void on_destroy() override;

  static void describe(ClassBuilder<NetworkManager>& c);

 private:
  friend class Client;
  friend class Server;

  // Read-outs for scripts ("connections", "connected"); writes are ignored.
  bool connected_field() const { return is_client_connected(); }
  void ignore_bool(bool) {}
  void ignore_int(int) {}

  std::unique_ptr<Transport> make_transport();
  std::unique_ptr<Transport> make_client_transport();
  const SpawnableTemplates& spawnables() const { return spawnables_; }
  void register_spawnables();
  void set_roles(Scene& scene);
  void set_local_connection(int id) { local_connection_ = id; }
  void count_refused_message() { ++refused_messages_; }
  void raise_client_error(int code);
  // After the client's connection ended: its copies of the server's objects go, and a client
  // that was in a match goes back to the offline scene.
  void finish_client();

  std::function<std::unique_ptr<Transport>()> factory_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Client> client_;
  bool client_active_ = false;
  bool client_receiving_ = false;  // inside the client's receive: its end waits for it
  int local_connection_ = kLocalConnection;
  std::optional<CloseReason> connection_end_;
  std::uint64_t refused_messages_ = 0;
  std::map<int, std::function<void(int)>> error_handlers_;
  int next_handler_ = 1;
  int scene_hook_ = 0;
  SpawnableTemplates spawnables_;
};

// Issues a command or a client call with C++ arguments:
//   engine::net::command(*this, "CmdLeave", name);
template <class... A>
bool command(Component& behaviour, std::string_view call, A&&... args);
template <class... A>
bool client_call(Component& behaviour, std::string_view call, A&&... args);

}  // namespace engine::net

#include "engine/net/network_manager_inl.h"
