// The process signals a dedicated server answers: SIGTERM and SIGINT ask it to drain and stop,
// SIGHUP to re-read its options. The handlers only count (and wake a loop that waits); the
// main loop acts between frames.
#pragma once

namespace engine {

// Installs the handlers (once per process; later calls do nothing).
void install_server_signal_handlers();
// How many stop signals (SIGTERM, SIGINT) have arrived.
int stop_signals_received();
// True once for each SIGHUP (several before a call count as one).
bool take_reload_signal();
// Readable once a signal has arrived since the last drain_signal_wake(), whichever thread took
// it: a loop that sleeps on its sockets waits on it too. -1 before the handlers are installed.
int signal_wake_fd();
void drain_signal_wake();
// Forgets the signals received (tests).
void reset_server_signals();

}  // namespace engine
