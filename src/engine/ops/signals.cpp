/*
 * Records SIGTERM, SIGINT and SIGHUP in two lock-free atomics that ordinary code polls, because
 * little else may be done inside a signal handler.
 */
#include "engine/ops/signals.h"

#include <atomic>
#include <csignal>

namespace engine {

namespace {

std::atomic<int> stop_signals{0};
std::atomic<bool> reload_signal{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

extern "C" void on_server_signal(int signal_number) {
  if (signal_number == SIGHUP)
    reload_signal.store(true);
  else
    stop_signals.fetch_add(1);
}

}  // namespace

void install_server_signal_handlers() {
  static std::atomic<bool> installed{false};
  // The exchange lets exactly one caller through, even if two threads arrive together.
  if (installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = on_server_signal;
  sigemptyset(&action.sa_mask);
  // Many system calls interrupted by a signal then resume instead of failing with EINTR; poll is
  // not among them.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int stop_signals_received() { return stop_signals.load(); }
// Reading and clearing in one step keeps a SIGHUP that lands in between from being lost.
bool take_reload_signal() { return reload_signal.exchange(false); }

void reset_server_signals() {
  stop_signals.store(0);
  reload_signal.store(false);
}

}  // namespace engine
