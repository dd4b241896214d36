// What two peers must agree on to understand each other, as one number: the protocol version
// and every networked class's wire form (its name; its replicated fields' names and types in
// wire order; its remote calls' names, ids, kinds, channels and argument types). It travels as
// the transport's connect code, and a server refuses a join whose code is not its own, so two
// builds whose networked classes differ never decode each other's messages wrongly.
#pragma once

#include <cstdint>

namespace engine {
class ClassRegistry;
}

namespace engine::net {

std::uint32_t content_hash(const ClassRegistry& registry);
// The hash of the classes registered in this process: the code a client connects with.
std::uint32_t connect_code();

}  // namespace engine::net
