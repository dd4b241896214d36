// The argument-packing halves of engine::net::command and client_call.
#pragma once

#include "engine/core/engine.h"
#include "engine/log/log.h"

namespace engine::net {

// Packs C++ arguments into Values and passes a named remote call to the manager of the behaviour's
// engine. Both command() and client_call() look for the manager first; with none they log, return
// false and pack nothing. Otherwise the manager's issue methods check the call's kind and choose
// where it runs.
template <class... A>
std::vector<Value> pack_call_arguments(A&&... args) {
  std::vector<Value> values;
  // One slot per argument; the fold then appends left to right, keeping the call's parameter
  // order.
  values.reserve(sizeof...(A));
  (values.push_back(FieldTraits<std::decay_t<A>>::to_value(args)), ...);
  return values;
}

template <class... A>
bool command(Component& behaviour, std::string_view call, A&&... args) {
  NetworkManager* m = NetworkManager::find(behaviour.engine());
  if (!m) {
    log_error("Command function " + std::string(call) + " called on server.");
    return false;
  }
  const auto values = pack_call_arguments(std::forward<A>(args)...);
  return m->issue_command(behaviour, call, values);
}

template <class... A>
bool client_call(Component& behaviour, std::string_view call, A&&... args) {
  NetworkManager* m = NetworkManager::find(behaviour.engine());
  if (!m) {
    log_error("RPC Function " + std::string(call) + " called on client.");
    return false;
  }
  const auto values = pack_call_arguments(std::forward<A>(args)...);
  return m->issue_client_call(behaviour, call, values);
}

}  // namespace engine::net
