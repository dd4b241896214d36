// The log's streams: repeated lines collapse into one "… repeated N times", the file rotates
// at its cap and keeps a bounded number of older files, and sinks still hear every line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "support/engine_fixture.h"

namespace engine {
namespace {

// A file that cannot be opened reads as no lines at all, so callers assert the result is not empty
// before they take its front or back.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogFileTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::filesystem::path file() const { return dir.path() / "log.txt"; }
};

TEST_F(LogFileTest, ARunOfOneLineIsWrittenOnceThenCounted) {
  LogChannel channel;
  channel.open_file(file().string());
  LogCapture heard(channel);
  // log_info and log_error go to whichever channel is set. The previous one is put back before the
  // local channel is destroyed, or the log would keep a dangling pointer.
  LogChannel* before = log_set_channel(&channel);
  log_set_stderr(false);
  log_info("Server started");
  for (int i = 0; i < 412; ++i) log_error("Refused a malformed message");
  log_info("Server stopped");
  log_info("Server stopped");
  log_set_channel(before);
  // No different line follows the second "Server stopped", so its count of 1 must have been
  // written by the time the file is closed. Of the 412 errors one is written out and 411 are
  // counted.
  channel.close_file();
  log_set_stderr(true);

  EXPECT_EQ(lines_of(file()), (std::vector<std::string>{"Server started", "Refused a malformed message",
                                                        "\xE2\x80\xA6 repeated 411 times", "Server stopped",
                                                        "\xE2\x80\xA6 repeated 1 time"}));
  EXPECT_EQ(heard.errors().size(), 412u) << "sinks hear every line";
}

TEST_F(LogFileTest, AFullFileRotatesAndTheOldestGoes) {
  // The count includes the live file: 3 allows log.txt and two older ones, 3000 bytes at most, so
  // the earliest lines cannot survive.
  const LogFileLimits limits{.max_bytes = 1000, .files = 3};
  {
    auto log = LogFile::open(file().string(), limits);
    ASSERT_TRUE(log);
    // 100 distinct lines of 50 bytes: 5000 bytes through a 1000-byte cap.
    for (int i = 0; i < 100; ++i) {
      std::ostringstream line;
      line << "line " << i << " " << std::string(40, 'x');
      log->write(line.str());
    }
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files.push_back(entry.path().filename());
  // Directory iteration has no fixed order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{"log.txt", "log.txt.1", "log.txt.2"}));
  for (const auto& name : files) EXPECT_LE(std::filesystem::file_size(dir.path() / name), 1000u) << name;
  // The newest lines are in log.txt, the ones before them in log.txt.1.
  const auto newest = lines_of(file());
  ASSERT_FALSE(newest.empty());
  EXPECT_EQ(newest.back().rfind("line 99 ", 0), 0u);
  const auto older = lines_of(dir.path() / "log.txt.1");
  ASSERT_FALSE(older.empty());
  // substr(5) skips "line " and stoi stops at the space after the number. Consecutive numbers show
  // that rotation neither lost nor repeated a line.
  EXPECT_EQ(std::stoi(older.back().substr(5)) + 1, std::stoi(newest.front().substr(5)));
}

TEST_F(LogFileTest, AFileAlreadyFullAtStartRotatesFirst) {
  // The temporary stream closes at the end of this statement, so all 2001 bytes are on disk before
  // the log opens.
  std::ofstream(file()) << std::string(2000, 'o') << "\n";
  auto log = LogFile::open(file().string(), {.max_bytes = 1000, .files = 2});
  ASSERT_TRUE(log);
  log->write("fresh");
  log.reset();
  EXPECT_EQ(lines_of(file()), std::vector<std::string>{"fresh"});
  // More than 2000 bytes means the oversized file was moved whole, not cut to the cap.
  EXPECT_GT(std::filesystem::file_size(dir.path() / "log.txt.1"), 2000u);
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedGivesNoLog) {
  EXPECT_FALSE(LogFile::open((dir.path() / "missing-folder" / "log.txt").string(), {}));
}

}  // namespace
}  // namespace engine
