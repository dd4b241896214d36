/*
 * Sends each line, under one process-wide lock, to standard error, then to the file and sinks of
 * the channel current on the calling thread, and last to the process-wide sinks. The lock, the
 * stderr switch and the process-wide sink list share one state object, while the current channel
 * is a thread-local pointer that does not own its target. Changes to files and sinks take the same
 * lock, so none can land in the middle of a line. A capture is a sink that registers on
 * construction and unregisters on destruction.
 */
#include "engine/log/log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  bool to_stderr = true;
  CollapsingWriter stderr_writer;
  int next_id = 1;
  std::vector<std::pair<int, LogSink>> sinks;
};

// Built on first use, so a line logged during another file's static initialisation already finds a
// working state.
LogState& state() {
  static LogState s;
  return s;
}

// The channel of the engine running on this thread: two engines on two threads each log
// into their own. A worker thread has none unless it sets one.
thread_local LogChannel* t_channel = nullptr;

}  // namespace

void log_write(LogLevel level, std::string_view line) {
  LogState& s = state();
  // Sinks run under the lock so that lines from a loader thread never interleave;
  // a sink must not log.
  std::lock_guard lock(s.mutex);
  if (s.to_stderr) s.stderr_writer.write(stderr, line);
  if (LogChannel* c = t_channel) {
    if (c->file_) c->file_->write(line);
    for (auto& [id, sink] : c->sinks_) sink(level, line);
  }
  for (auto& [id, sink] : s.sinks) sink(level, line);
}

void log_info(std::string_view line) { log_write(LogLevel::Info, line); }
void log_error(std::string_view line) { log_write(LogLevel::Error, line); }

// The previous channel is handed back so that a caller can restore it when its own work ends.
LogChannel* log_set_channel(LogChannel* channel) { return std::exchange(t_channel, channel); }

LogChannel::~LogChannel() {
  std::lock_guard lock(state().mutex);
  // Clears only the destroying thread's pointer; any other thread must have switched away from
  // this channel first.
  if (t_channel == this) t_channel = nullptr;
  file_.reset();
}

void LogChannel::open_file(const std::string& path, LogFileLimits limits) {
  std::lock_guard lock(state().mutex);
  // The old file closes before the new one opens, so its pending repeat count is written first
  // even when both paths are the same.
  file_.reset();
  file_ = LogFile::open(path, limits);
}

void LogChannel::close_file() {
  std::lock_guard lock(state().mutex);
  file_.reset();
}

int LogChannel::add_sink(LogSink sink) {
  std::lock_guard lock(state().mutex);
  const int id = next_id_++;
  sinks_.emplace_back(id, std::move(sink));
  return id;
}

void LogChannel::remove_sink(int id) {
  std::lock_guard lock(state().mutex);
  std::erase_if(sinks_, [id](const auto& e) { return e.first == id; });
}

void log_set_stderr(bool enabled) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // A pending repeat count is written before going silent, while its line is still the last one
  // shown.
  if (s.to_stderr && !enabled) s.stderr_writer.finish_run(stderr);
  s.to_stderr = enabled;
}

int log_add_sink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  const int id = s.next_id++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void log_remove_sink(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& e) { return e.first == id; });
}

// The sink holds `this`, so the capture must stay at one address; its deleted copy operations
// ensure that.
LogCapture::LogCapture() {
  id_ = log_add_sink([this](LogLevel level, std::string_view line) { record(level, line); });
}

LogCapture::LogCapture(LogChannel& channel) : channel_(&channel) {
  id_ = channel.add_sink([this](LogLevel level, std::string_view line) { record(level, line); });
}

LogCapture::~LogCapture() {
  if (channel_) channel_->remove_sink(id_);
  else log_remove_sink(id_);
}

void LogCapture::record(LogLevel level, std::string_view line) {
  (level == LogLevel::Error ? errors_ : infos_).emplace_back(line);
}

bool LogCapture::has_error_containing(std::string_view text) const {
  for (const auto& e : errors_)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::has_info_containing(std::string_view text) const {
  for (const auto& e : infos_)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

void LogCapture::clear() {
  errors_.clear();
  infos_.clear();
}

}  // namespace engine
