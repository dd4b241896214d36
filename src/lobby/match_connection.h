// What the lobby asks of the connection manager on "NetworkManager": host a match or join
// one on the game port, tell whether the client got through, and report connection
// errors by their codes. The component that manages connections implements it.
#pragma once

#include <functional>
#include <string>

#include "engine/net/client_error.h"

namespace lobby {

// The networking layer's error code for a name that could not be looked up.
using engine::net::client_error::kNameLookupFailed;
// A server of another build (its networked classes differ).
using engine::net::client_error::kVersionMismatch;

// How the server's side ended the last match this client was in.
enum class MatchEnd {
  None,              // this client left by itself, or was never in one
  ServerLost,        // the server went silent (killed, or the network cut)
  ServerStopped,     // the server stopped and said so
  ServerMisbehaved,  // this client left a server that sent bad messages
};

struct HostRequest {
  int port = 0;
  int websocket_port = -1;  // also for browsers, on this TCP port; -1: not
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
  // How the last match ended, once (the lobby tells its player when it opens again).
  virtual MatchEnd take_match_end() { return MatchEnd::None; }
};

}  // namespace lobby
