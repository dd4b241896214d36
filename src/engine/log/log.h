// The game's log: information and error lines as plain text, to standard error, to the
// process-wide sinks and to the log channel current on the calling thread. Each engine
// owns a channel (its log.txt in the profile, and sinks of its own) and makes it current
// while it runs, so two engines in one process, or on two threads, keep separate logs.
// Tests attach a capture to read lines.
// The streams that grow (standard error and the file) write a run of one repeated line once
// and then "… repeated N times"; the file is capped in size and rotated (log_file.h). Sinks
// hear every line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/log/log_file.h"

namespace engine {

enum class LogLevel { Info, Error };

void log_info(std::string_view line);
void log_error(std::string_view line);

// Standard error can be silenced (benchmarks); files and sinks still receive lines.
void log_set_stderr(bool enabled);

using LogSink = std::function<void(LogLevel, std::string_view)>;

// A log of its own: a file and sinks that hear only the lines logged while it is current.
class LogChannel {
 public:
  LogChannel() = default;
  ~LogChannel();
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  // Appends to `path` from now on (replacing a previous file), rotated by `limits`.
  void open_file(const std::string& path, LogFileLimits limits = {});
  void close_file();
  int add_sink(LogSink sink);
  void remove_sink(int id);

 private:
  friend void log_write(LogLevel, std::string_view);
  std::unique_ptr<LogFile> file_;
  int next_id_ = 1;
  std::vector<std::pair<int, LogSink>> sinks_;
};

// Makes `channel` (or none) current on this thread; returns the one that was.
LogChannel* log_set_channel(LogChannel* channel);
void log_write(LogLevel level, std::string_view line);

// Process-wide sinks hear every line, whichever channel is current.
int log_add_sink(LogSink sink);
void log_remove_sink(int id);

// Collects lines for the lifetime of the object (every line, or one channel's); for tests.
class LogCapture {
 public:
  LogCapture();
  explicit LogCapture(LogChannel& channel);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& infos() const { return infos_; }
  bool has_error_containing(std::string_view text) const;
  bool has_info_containing(std::string_view text) const;
  void clear();

 private:
  void record(LogLevel level, std::string_view line);
  LogChannel* channel_ = nullptr;
  int id_;
  std::vector<std::string> errors_, infos_;
};

}  // namespace engine
