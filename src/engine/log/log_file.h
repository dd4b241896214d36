// The streams a log writes to: a run of one repeated line is written once, then "… repeated N
// times" when another line comes (or the stream closes, or the run has gone on for a while),
// so a flood cannot fill a disk; a file is capped in size and rotated (log.txt, log.txt.1, …).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Writes lines to one stdio stream, collapsing repeats. Not locked: the log holds its lock.
class CollapsingWriter {
 public:
  // A run that lasts longer than this still says how often it repeated, now and then.
  static constexpr std::chrono::seconds kSummaryEvery{10};

  // The bytes written (summaries included); the stream is flushed after each line.
  std::uint64_t write(std::FILE* stream, std::string_view line);
  // Says how often the last line repeated, if it did; the bytes written.
  std::uint64_t finish_run(std::FILE* stream);
  void reset() { last_.clear(), repeats_ = 0, has_last_ = false; }

 private:
  std::string last_;
  bool has_last_ = false;
  std::uint64_t repeats_ = 0;
  std::chrono::steady_clock::time_point run_summarised_{};
};

struct LogFileLimits {
  std::uint64_t max_bytes = 10ull << 20;  // a file is rotated before it passes this
  int files = 3;                          // log.txt and the older log.txt.1 … log.txt.(files-1)
};

// An append-only log file that rotates when full: log.txt → log.txt.1 → … and the oldest goes.
class LogFile {
 public:
  // Null when the file cannot be opened for appending.
  static std::unique_ptr<LogFile> open(std::string path, LogFileLimits limits);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void write(std::string_view line);
  const std::string& path() const { return path_; }

 private:
  LogFile(std::string path, LogFileLimits limits, std::FILE* file, std::uint64_t size);
  void rotate();

  std::string path_;
  LogFileLimits limits_;
  std::FILE* file_;
  std::uint64_t size_;
  CollapsingWriter writer_;
};

}  // namespace engine
