/*
 * Records signals in atomics and wakes a sleeping loop through a pipe. The handler does no more
 * than that; the loop later polls the counters and empties the pipe with ordinary calls.
 */
#include "engine/ops/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace engine {

namespace {

std::atomic<int> stop_signals{0};
std::atomic<bool> reload_signal{false};
// The pipe a handler writes a byte into (write is safe in a handler; a full pipe already wakes).
int wake_pipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

extern "C" void on_server_signal(int signal_number) {
  // write may change errno, and the interrupted code may be about to read its own value.
  const int saved_errno = errno;
  if (signal_number == SIGHUP)
    reload_signal.store(true);
  else
    stop_signals.fetch_add(1);
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

void install_server_signal_handlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // Made before the handlers are registered, so they never see a half-made pipe. Non-blocking mode
  // keeps a full pipe from stalling the handler and lets the drain loop end on an empty one. If it
  // fails, signals are still counted.
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_server_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int stop_signals_received() { return stop_signals.load(); }

int signal_wake_fd() { return wake_pipe[0]; }

void drain_signal_wake() {
  char bytes[64];
  if (wake_pipe[0] >= 0)
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}
// Reading and clearing in one step keeps a SIGHUP that arrives in between from being lost.
bool take_reload_signal() { return reload_signal.exchange(false); }

void reset_server_signals() {
  stop_signals.store(0);
  reload_signal.store(false);
  drain_signal_wake();
}

}  // namespace engine
