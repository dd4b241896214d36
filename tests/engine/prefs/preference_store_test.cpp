/*
 * Exercises the preference store on real files, each test in a temporary folder of its own: typed
 * reads and defaults, reopening, files that are not a usable store, and writers in other
 * processes. The usual path is to write through one store, let it go, then open another on the
 * same file and compare. Where errors matter, the log capture is made before the store, because
 * opening is when they are logged. The last two tests fork children that end by SIGKILL or _exit
 * and so do not run on into the test program; the parent waits for them before checking the file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/log/log.h"
#include "engine/prefs/preference_store.h"
#include "support/engine_fixture.h"

using engine::PreferenceStore;

namespace {

TEST(PreferenceStore, EveryOperationWithItsDefault) {
  testing_support::TempDir dir;
  PreferenceStore s(dir.path() / "prefs.db");
  EXPECT_EQ(s.get_int("Points"), 0) << "absent integer reads 0";
  EXPECT_EQ(s.get_int("Quality", 4), 4) << "absent integer reads the given default";
  EXPECT_EQ(s.get_string("Username"), "") << "absent string reads empty";
  EXPECT_FALSE(s.has_key("Points"));
  s.set_int("Points", 525);
  s.set_string("Username", "Tank 12");
  s.set_int("Points", 600);  // overwrite
  EXPECT_EQ(s.get_int("Points", 4), 600);
  EXPECT_EQ(s.get_string("Username"), "Tank 12");
  EXPECT_TRUE(s.has_key("Username"));
  EXPECT_EQ(s.get_int("Username", 9), 9) << "a string key read as an integer gives the default";
  s.set_string("Points", "now text");  // a key changes kind when written as the other kind
  EXPECT_EQ(s.get_string("Points"), "now text");
  s.delete_key("Points");
  s.delete_key("Never there");
  EXPECT_FALSE(s.has_key("Points"));
  s.set_int("A", 1);
  // INT32_MIN is written as a subtraction because 2147483648 does not fit in an int, so negating
  // that literal would not give an int.
  s.set_int("-1", -2147483647 - 1);
  EXPECT_EQ(s.get_int("-1"), INT32_MIN);
  s.save();
  const auto all = s.all();
  // Points was deleted above, which leaves Username, A and -1; the character '-' sorts before the
  // letters.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].first, "-1") << "sorted by key";
  s.delete_all();
  EXPECT_TRUE(s.all().empty());
}

// The first store is destroyed at the end of the inner block without a call to save(), so setting
// a value and closing the store must be enough to keep it.
TEST(PreferenceStore, ValuesSurviveReopening) {
  testing_support::TempDir dir;
  {
    PreferenceStore s(dir.path() / "prefs.db");
    s.set_int("1Unlock", 3);
    s.set_string("ServerName", "Ünïcödé ☃");
  }
  PreferenceStore s(dir.path() / "prefs.db");
  EXPECT_EQ(s.get_int("1Unlock"), 3);
  EXPECT_EQ(s.get_string("ServerName"), "Ünïcödé ☃");
}

TEST(PreferenceStore, CorruptFileIsMovedAsideAndAFreshStoreUsed) {
  testing_support::TempDir dir;
  const auto file = dir.write("prefs.db", std::string(4096, 'x') + "definitely not sqlite");
  engine::LogCapture log;
  PreferenceStore s(file);
  EXPECT_TRUE(s.persistent());
  EXPECT_FALSE(s.has_key("anything"));
  s.set_int("Fresh", 1);
  EXPECT_EQ(s.get_int("Fresh"), 1);
  EXPECT_TRUE(log.has_error_containing("moved aside"));
  // The copy is found by prefix, since the rest of its name is chosen when it is moved. Its first
  // bytes show that the old content was moved, not rewritten.
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().find("prefs.db.broken-") == 0) {
      ++kept;
      std::ifstream in(e.path());
      std::string head(10, '\0');
      in.read(head.data(), 10);
      EXPECT_EQ(head, "xxxxxxxxxx") << "the broken file is kept as it was";
    }
  EXPECT_EQ(kept, 1);
}

TEST(PreferenceStore, CorruptStoresMovedAsideInTheSameSecondKeepEveryCopy) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  engine::LogCapture log;
  // Each round overwrites the fresh store left by the round before, after that store has been
  // closed, so three different broken files pass through the same path in quick succession.
  for (char mark : {'a', 'b', 'c'}) {
    dir.write("prefs.db", std::string(4096, mark) + " not sqlite");
    PreferenceStore s(file);
    EXPECT_TRUE(s.persistent());
  }
  std::string marks;
  // SQLite's -wal and -shm side files can share the prefix and are skipped, so that each broken
  // store adds one letter. Directory order is unspecified, hence the sort before comparing.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (const std::string name = e.path().filename().string();
        name.starts_with("prefs.db.broken-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
      std::ifstream in(e.path());
      marks += char(in.get());
    }
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, "abc") << "each broken store is kept under a name of its own";
}

TEST(PreferenceStore, AStoreThatIsNoFileIsLeftAloneAndTheRunGoesOnInMemory) {
  testing_support::TempDir dir;
  const auto pipe = dir.path() / "prefs.db";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  engine::LogCapture log;
  PreferenceStore s(pipe);  // would wait for a writer forever if it were read
  EXPECT_FALSE(s.persistent());
  s.set_int("Quality", 3);
  EXPECT_EQ(s.get_int("Quality"), 3);
  EXPECT_TRUE(log.has_error_containing("cannot be opened (not a regular file); settings will not be kept"));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe)) << "the pipe is neither moved aside nor replaced";
}

// The child writes, in every round, the round number to ten keys in order plus a long
// string made of it. A store killed at any moment must hold, per key, a whole value:
// keys never get ahead of earlier keys, never fall more than one round behind.
[[noreturn]] void write_forever(const std::filesystem::path& file) {
  engine::log_set_stderr(false);
  PreferenceStore s(file);
  // Go on from the rounds of the writers killed before: starting again at 1, a kill
  // right after the first key would leave the others a whole earlier run ahead of it.
  const int start = s.has_key("k0") ? s.get_int("k0") + 1 : 1;
  for (int round = start;; ++round) {
    for (int k = 0; k < 10; ++k) s.set_int("k" + std::to_string(k), round);
    // The letter follows the round, so round 27 writes 200 times 'b'. A mix of two rounds would
    // show as two different letters.
    s.set_string("text", std::string(200, char('a' + round % 26)));
    // Saving in only one round of five lets kills land on writes that no save() has followed yet.
    if (round % 5 == 0) s.save();
  }
}

// All 25 attempts use the same file, so later writers also start from what a killed one left
// behind. The fixed seed repeats the same delays of 5 to 44 ms, though where in a round the kill
// lands still varies.
TEST(PreferenceStore, KillingAWriterAtAnyMomentLeavesWholeValues) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  std::mt19937 rng(42);
  int last_round = 0;
  for (int attempt = 0; attempt < 25; ++attempt) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_forever(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 40));
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting makes sure the child is gone, and its file locks with it, before the parent opens
    // the store.
    waitpid(pid, &status, 0);

    engine::LogCapture log;
    PreferenceStore s(file);
    EXPECT_TRUE(log.errors().empty()) << "attempt " << attempt << ": " << log.errors().front();
    if (!s.has_key("k0")) continue;  // killed before its first write
    const int first = s.get_int("k0");
    for (int k = 1; k < 10; ++k) {
      // An absent key reads 0, which fits the rule in round 1: with k0 = 1 written and k1 not yet,
      // 0 is first - 1.
      const int v = s.get_int("k" + std::to_string(k));
      EXPECT_TRUE(v == first || v == first - 1) << "attempt " << attempt << " key " << k << ": " << v << " vs " << first;
    }
    const std::string text = s.get_string("text");
    if (!text.empty()) {
      EXPECT_EQ(text, std::string(200, text[0])) << "a string is never torn";
    }
    last_round = std::max(last_round, first);
  }
  // Attempts killed before the first write skip the checks, so without this the test could pass
  // having checked nothing.
  EXPECT_GT(last_round, 0) << "the writer got to write at all";
}

TEST(PreferenceStore, TwoProcessesWritingAtOnceNeverCorruptIt) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  { PreferenceStore init(file); }
  // Runs in a child and does not return. _exit skips the destructor of s, so the store is not
  // closed in an orderly way; the last write, at i = 300, is still followed by a save because 300
  // is a multiple of 50.
  auto writer = [&](const std::string& prefix) {
    engine::log_set_stderr(false);
    PreferenceStore s(file);
    for (int i = 1; i <= 300; ++i) {
      s.set_int(prefix + std::to_string(i % 20), i);
      s.set_int("shared", i);
      if (i % 50 == 0) s.save();
    }
    _exit(0);
  };
  const pid_t a = fork();
  if (a == 0) writer("a");
  const pid_t b = fork();
  if (b == 0) writer("b");
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
  EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
  engine::LogCapture log;
  PreferenceStore s(file);
  EXPECT_TRUE(log.errors().empty());
  for (int k = 0; k < 20; ++k) {
    // The last i with i % 20 == k is 280 + k for k from 1 to 19, such as 287 for 7, but 300 for 0.
    // Each prefix has one writer, so a lower number means a lost write.
    EXPECT_EQ(s.get_int("a" + std::to_string(k)), 280 + (k == 0 ? 20 : k)) << k;
    EXPECT_EQ(s.get_int("b" + std::to_string(k)), 280 + (k == 0 ? 20 : k)) << k;
  }
  // Both children end by writing 300 here, so the result is the same whichever finishes last.
  EXPECT_EQ(s.get_int("shared"), 300);
}

}  // namespace
