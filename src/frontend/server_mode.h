// Whether this process runs as a dedicated server: the application says so once at
// start-up (`ironcog --server`), and the boot scene records it for the scenes after it.
#pragma once

namespace frontend {

void set_dedicated_server(bool on);
bool dedicated_server();

}  // namespace frontend
