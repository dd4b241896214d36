/*
 * Sends each line to standard error unless that is switched off, then to the file and sinks of the
 * calling thread's channel, then to the process-wide sinks. One mutex guards the shared state and
 * the channels' files and sink lists, so log_write sees no half-made change. LogCapture builds on
 * this: it registers a sink that sorts lines by level and removes it when destroyed.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  bool to_stderr = true;
  int next_id = 1;
  std::vector<std::pair<int, LogSink>> sinks;
};

LogState& state() {
  static LogState s;
  return s;
}

// The channel of the engine running on this thread: two engines on two threads each log
// into their own. A worker thread has none unless it sets one.
thread_local LogChannel* t_channel = nullptr;

void write_line(std::FILE* f, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
}

}  // namespace

void log_write(LogLevel level, std::string_view line) {
  LogState& s = state();
  // Sinks run under the lock so that lines from a loader thread never interleave;
  // a sink must not log.
  std::lock_guard lock(s.mutex);
  if (s.to_stderr) write_line(stderr, line);
  if (LogChannel* c = t_channel) {
    if (c->file_) {
      write_line(c->file_, line);
      // Flushed after each line, so what was logged before a crash has already left the process's
      // buffer.
      std::fflush(c->file_);
    }
    for (auto& [id, sink] : c->sinks_) sink(level, line);
  }
  for (auto& [id, sink] : s.sinks) sink(level, line);
}

void log_info(std::string_view line) { log_write(LogLevel::Info, line); }
void log_error(std::string_view line) { log_write(LogLevel::Error, line); }

// Returns the previous channel so the caller can put it back; no lock is needed, as the pointer
// belongs to this thread alone.
LogChannel* log_set_channel(LogChannel* channel) { return std::exchange(t_channel, channel); }

LogChannel::~LogChannel() {
  std::lock_guard lock(state().mutex);
  // Clears this thread's pointer only; another thread using the channel must switch away before it
  // is destroyed.
  if (t_channel == this) t_channel = nullptr;
  if (file_) std::fclose(file_);
}

void LogChannel::open_file(const std::string& path) {
  std::lock_guard lock(state().mutex);
  if (file_) std::fclose(file_);
  // Append mode keeps earlier contents; if opening fails, file_ becomes null and log_write skips
  // the file.
  file_ = std::fopen(path.c_str(), "a");
}

void LogChannel::close_file() {
  std::lock_guard lock(state().mutex);
  if (file_) std::fclose(file_);
  // Without the null, the destructor or the next open_file would close the same file twice.
  file_ = nullptr;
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

LogCapture::LogCapture() {
  id_ = log_add_sink([this](LogLevel level, std::string_view line) { record(level, line); });
}

LogCapture::LogCapture(LogChannel& channel) : channel_(&channel) {
  id_ = channel.add_sink([this](LogLevel level, std::string_view line) { record(level, line); });
}

LogCapture::~LogCapture() {
  // Each channel and the shared list number their ids separately, so the id must go back to the
  // list that issued it; a channel must therefore outlive its capture.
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
