#include "frontend/server_mode.h"

#include <atomic>

namespace frontend {

namespace {
std::atomic<bool> server_process{false};
}

void set_dedicated_server(bool on) { server_process.store(on); }
bool dedicated_server() { return server_process.load(); }

}  // namespace frontend
