// Whether the current engine runs a dedicated server: the application says so at start-up
// (`ironcog --server`, the engine's options), and the boot scene records it for the
// scenes after it.
#pragma once

namespace frontend {

void set_dedicated_server(bool on);
bool dedicated_server();

}  // namespace frontend
