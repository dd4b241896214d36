// How this program's requests to list services are secured: the certificate authorities
// trusted beside the system's and whether plain http:// may leave the machine (the options
// --ca-file and --allow-plain-http). Each engine's own, set at start-up and when a dedicated
// server reads its options again; the browser, a server's registration and online hosting
// read it for every request.
#pragma once

#include "engine/http/http_url.h"

namespace engine {
class Engine;
}

namespace lobby {

void set_online_trust(engine::Engine& engine, engine::http::ClientTrust trust);
const engine::http::ClientTrust& online_trust(engine::Engine& engine);

}  // namespace lobby
