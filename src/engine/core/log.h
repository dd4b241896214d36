// The game's log: information and error lines as plain text, to standard error and to
// log.txt in the profile. Tests attach a sink to read what was logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

void log_info(std::string_view line);
void log_error(std::string_view line);

// Where log lines go besides standard error. Each call replaces the previous file.
void log_to_file(const std::string& path);
void log_close_file();
// Standard error can be silenced (benchmarks); the file and sinks still receive lines.
void log_set_stderr(bool enabled);

using LogSink = std::function<void(LogLevel, std::string_view)>;
int log_add_sink(LogSink sink);
void log_remove_sink(int id);

// Collects lines for the lifetime of the object; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& infos() const { return infos_; }
  bool has_error_containing(std::string_view text) const;
  bool has_info_containing(std::string_view text) const;
  void clear();

 private:
  int id_;
  std::vector<std::string> errors_, infos_;
};

}  // namespace engine
