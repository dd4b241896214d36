// The console's networking commands, for operators and scripted multi-process tests:
//   host [PORT]          starts a host (server and local player) on PORT (default: the manager's)
//   serve [PORT]         starts a server without a local player
//   connect ADDRESS[:PORT]  joins a server
//   disconnect           stops whatever runs
//   net                  prints the role, the port, each connection with its round trip, the objects
#pragma once

namespace engine {
class Console;
}

namespace engine::net {

void add_network_commands(Console& console);

}  // namespace engine::net
