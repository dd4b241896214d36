#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  bool to_stderr = true;
  int next_id = 1;
  std::vector<std::pair<int, LogSink>> sinks;
};

LogState& state() {
  static LogState s;
  return s;
}

void write(LogLevel level, std::string_view line) {
  LogState& s = state();
  // Sinks run under the lock so that lines from a loader thread never interleave;
  // a sink must not log.
  std::lock_guard lock(s.mutex);
  {
    if (s.to_stderr) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fputc('\n', stderr);
    }
    if (s.file) {
      std::fwrite(line.data(), 1, line.size(), s.file);
      std::fputc('\n', s.file);
      std::fflush(s.file);
    }
  }
  for (auto& [id, sink] : s.sinks) sink(level, line);
}

}  // namespace

void log_info(std::string_view line) { write(LogLevel::Info, line); }
void log_error(std::string_view line) { write(LogLevel::Error, line); }

void log_to_file(const std::string& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = std::fopen(path.c_str(), "a");
}

void log_close_file() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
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
  id_ = log_add_sink([this](LogLevel level, std::string_view line) {
    (level == LogLevel::Error ? errors_ : infos_).emplace_back(line);
  });
}

LogCapture::~LogCapture() { log_remove_sink(id_); }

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
