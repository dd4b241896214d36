// What the lobby asks of the connection manager on "NetworkManager": host a match or join
// one on the game port, tell whether the client got through, and report connection
// errors by their codes. The component that manages connections implements it.
#pragma once

#include <functional>
#include <string>

namespace engine {
class GameObject;
}

namespace lobby {

// The networking layer's error code for a name that could not be looked up.
inline constexpr int kNameLookupFailed = 11;

struct HostRequest {
  int port = 0;
  int max_connections = 0;
  std::string online_scene;  // empty: the scene already set
};

class MatchConnection {
 public:
  virtual ~MatchConnection() = default;
  // A server with a local player; everyone then moves to the online scene. False (logged)
  // when the server cannot start, for example because its port is taken.
  virtual bool start_host(const HostRequest& request) = 0;
  virtual void start_client(const std::string& address, int port) = 0;
  virtual void stop_client() = 0;
  virtual bool client_connected() const = 0;
  // Called on the main thread for each error of the client's current attempt.
  virtual void on_client_error(std::function<void(int code)> handler) = 0;
};

// The connection manager among `object`'s components, or null.
MatchConnection* match_connection_of(engine::GameObject* object);

}  // namespace lobby
