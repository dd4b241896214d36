/*
 * Keeps one ClientTrust per engine; setting it replaces the whole value in place, so a reference
 * handed out earlier sees the new one.
 */
#include "lobby/online_trust.h"

#include "engine/core/engine.h"

namespace lobby {

namespace {
struct OnlineTrust {
  engine::http::ClientTrust trust;
};
}  // namespace

void set_online_trust(engine::Engine& engine, engine::http::ClientTrust trust) {
  engine.local<OnlineTrust>().trust = std::move(trust);
}

const engine::http::ClientTrust& online_trust(engine::Engine& engine) { return engine.local<OnlineTrust>().trust; }

}  // namespace lobby
