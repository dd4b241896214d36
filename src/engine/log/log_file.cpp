/*
 * Writes log lines to stdio streams, folding repeats, and rotates a file as it nears its byte cap.
 * LogFile hands each line to its CollapsingWriter and adds the returned byte count to the size
 * that decides when to rotate. Rotation must write the pending summary and close the file before
 * it renames anything, then reopen the path and reset the writer.
 */
#include "engine/log/log_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace engine {

namespace {

std::uint64_t put_line(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  return line.size() + 1;
}

}  // namespace

std::uint64_t CollapsingWriter::write(std::FILE* stream, std::string_view line) {
  const auto now = std::chrono::steady_clock::now();
  if (has_last_ && line == last_) {
    // The same line five times in quick succession is printed once; the next different line is
    // then preceded by a count of 4.
    ++repeats_;
    if (now - run_summarised_ < kSummaryEvery) return 0;
    return finish_run(stream);  // the run goes on: said now, counted afresh from here
  }
  const std::uint64_t summary = finish_run(stream);
  last_.assign(line);
  has_last_ = true;
  run_summarised_ = now;
  return summary + put_line(stream, line);
}

std::uint64_t CollapsingWriter::finish_run(std::FILE* stream) {
  if (repeats_ == 0) return 0;
  const std::string summary = "\xE2\x80\xA6 repeated " + std::to_string(repeats_) + (repeats_ == 1 ? " time" : " times");
  repeats_ = 0;
  run_summarised_ = std::chrono::steady_clock::now();
  return put_line(stream, summary);
}

std::unique_ptr<LogFile> LogFile::open(std::string path, LogFileLimits limits) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return nullptr;
  struct stat st {};
  // Append mode keeps what an earlier run wrote, so those bytes count towards the cap.
  const std::uint64_t size = ::fstat(fileno(file), &st) == 0 ? std::uint64_t(st.st_size) : 0;
  // Rotation numbers files up to files - 1, which would be negative for a limit of 0.
  if (limits.files < 1) limits.files = 1;
  auto log = std::unique_ptr<LogFile>(new LogFile(std::move(path), limits, file, size));
  if (size >= limits.max_bytes) log->rotate();
  return log;
}

LogFile::LogFile(std::string path, LogFileLimits limits, std::FILE* file, std::uint64_t size)
    : path_(std::move(path)), limits_(limits), file_(file), size_(size) {}

LogFile::~LogFile() {
  if (!file_) return;
  writer_.finish_run(file_);
  std::fclose(file_);
}

void LogFile::write(std::string_view line) {
  if (!file_) return;
  // A line (with a summary before it) that would pass the cap starts the next file.
  if (size_ > 0 && size_ + line.size() + 64 > limits_.max_bytes) rotate();
  // Rotation can fail to reopen the path; lines are then dropped.
  if (!file_) return;
  size_ += writer_.write(file_, line);
}

void LogFile::rotate() {
  writer_.finish_run(file_);
  std::fclose(file_);
  file_ = nullptr;
  auto numbered = [this](int n) { return n == 0 ? path_ : path_ + "." + std::to_string(n); };
  // The oldest goes; each other moves one up; log.txt starts empty.
  std::remove(numbered(limits_.files - 1).c_str());
  // Runs from the highest number down so that no rename lands on a file still to be moved. With 3
  // files, .1 becomes .2, then the bare path becomes .1.
  for (int n = limits_.files - 2; n >= 0; --n) std::rename(numbered(n).c_str(), numbered(n + 1).c_str());
  if (limits_.files == 1) std::remove(path_.c_str());
  file_ = std::fopen(path_.c_str(), "a");
  size_ = 0;
  // A line repeated across the rotation is written in full again, so the new file never opens with
  // a count of something it does not show.
  writer_.reset();
}

}  // namespace engine
