// Stores in trouble: held by another process, opened by two first starts at once, on a
// full disk, in a read-only folder, damaged or laid out by someone else. Each ends with
// every key that was stored still there, and no file moved aside that SQLite can read.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "engine/log/log.h"
#include "engine/prefs/preference_store.h"
#include "support/engine_fixture.h"

using engine::PreferenceStore;

namespace {

// What a player's store holds before the trouble starts.
const std::map<std::string, PreferenceStore::Stored>& kept_keys() {
  static const std::map<std::string, PreferenceStore::Stored> keys = [] {
    std::map<std::string, PreferenceStore::Stored> k{{"Version", 3}, {"1Unlock", 7}, {"Username", std::string("Tank 4711")},
                                                     {"Points", 123456}, {"Quality", 4}};
    for (int level = 1; level <= 10; ++level) k["1" + std::to_string(level) + "Cogs"] = level % 4;
    return k;
  }();
  return keys;
}

void store_kept_keys(const std::filesystem::path& file) {
  PreferenceStore s(file);
  ASSERT_TRUE(s.persistent());
  for (const auto& [key, value] : kept_keys()) {
    if (auto* i = std::get_if<std::int32_t>(&value)) s.set_int(key, *i);
    else s.set_string(key, std::get<std::string>(value));
  }
  s.save();
}

void expect_kept_keys(const PreferenceStore& s, const std::string& when) {
  for (const auto& [key, value] : kept_keys()) EXPECT_EQ(s.get(key), value) << when << ": key " << key;
}

// Reopens the store once the trouble is over and finds every key, and nothing moved aside.
void expect_store_intact(const std::filesystem::path& file) {
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".broken-"), std::string::npos) << entry.path();
  engine::LogCapture log;
  PreferenceStore s(file);
  EXPECT_TRUE(s.persistent());
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  expect_kept_keys(s, "reopened afterwards");
}

// A raw SQLite connection, for making the trouble.
struct RawDb {
  explicit RawDb(const std::filesystem::path& file) { sqlite3_open(file.string().c_str(), &db); }
  ~RawDb() { sqlite3_close(db); }
  int exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3* db = nullptr;
};

// Waits for a forked child and returns its exit code (-1 when it did not exit).
int wait_exit_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TroubledStore, LockedByAnotherProcessIsWaitedForAndUsed) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  store_kept_keys(file);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Another program holds the whole file, readers included, for a second and a half.
    RawDb db(file);
    const bool locked = db.exec("PRAGMA locking_mode=EXCLUSIVE") == SQLITE_OK && db.exec("BEGIN EXCLUSIVE") == SQLITE_OK &&
                        db.exec("UPDATE prefs SET ivalue = ivalue WHERE key = 'Version'") == SQLITE_OK;
    const char byte = locked ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    db.exec("COMMIT");
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  {
    engine::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    PreferenceStore s(file);
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "it waited";
    EXPECT_TRUE(s.persistent());
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
    expect_kept_keys(s, "after the wait");
    s.set_int("Sensitivity", 40);
    EXPECT_EQ(s.get_int("Sensitivity"), 40);
  }
  EXPECT_EQ(wait_exit_code(holder), 0);
  close(ready[0]);
  close(ready[1]);
  expect_store_intact(file);
}

TEST(TroubledStore, TwoFirstStartsAtOnceOnANewProfileBothWork) {
  // A fault that shows one start in five shows in 40 rounds all but surely (0.8^40 < 0.0002).
  for (int round = 0; round < 40; ++round) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "profile" / "prefs.db";
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t games[2];
    for (int g = 0; g < 2; ++g) {
      games[g] = fork();
      ASSERT_GE(games[g], 0);
      if (games[g] == 0) {
        engine::log_set_stderr(false);
        char byte;
        (void)!read(go[0], &byte, 1);
        engine::LogCapture log;
        PreferenceStore s(file);
        const std::string mine = g == 0 ? "First" : "Second";
        s.set_int(mine, g + 1);
        s.set_int("Version", 3);
        _exit(s.persistent() && log.errors().empty() && s.get_int(mine) == g + 1 ? 0 : 1);
      }
    }
    const char both[2] = {'g', 'g'};
    ASSERT_EQ(write(go[1], both, 2), 2);  // both start at the same moment
    EXPECT_EQ(wait_exit_code(games[0]), 0) << "round " << round;
    EXPECT_EQ(wait_exit_code(games[1]), 0) << "round " << round;
    close(go[0]);
    close(go[1]);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      EXPECT_EQ(entry.path().filename().string().find(".broken-"), std::string::npos) << "round " << round;
    PreferenceStore s(file);
    EXPECT_EQ(s.get_int("First"), 1) << "round " << round;
    EXPECT_EQ(s.get_int("Second"), 2) << "round " << round;
    if (HasFailure()) break;
  }
}

// Runs `game` in a child process (whose limits and user may be changed) and returns
// what it found wrong, empty when nothing.
std::string in_child(const std::function<std::string()>& game) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    engine::log_set_stderr(false);
    const std::string found = game();
    (void)!write(report[1], found.data(), found.size());
    _exit(0);
  }
  close(report[1]);
  std::string found;
  char buf[512];
  while (true) {
    const ssize_t n = read(report[0], buf, sizeof buf);
    if (n <= 0) break;
    found.append(buf, size_t(n));
  }
  close(report[0]);
  if (wait_exit_code(pid) != 0) found += " (the child did not end well)";
  return found;
}

// The game's run on a store it cannot write: every key reads as stored, its own changes
// hold for the run, and one line says so.
std::string play_on_unwritable_store(const std::filesystem::path& file) {
  engine::LogCapture log;
  PreferenceStore s(file);
  std::string found;
  if (s.persistent()) found += "the store says it keeps changes; ";
  for (const auto& [key, value] : kept_keys())
    if (s.get(key) != value) found += "key " + key + " reads wrong; ";
  s.set_int("Points", 999);
  s.set_string("Username", "Tank 1");
  s.delete_key("1Unlock");
  s.save();
  if (s.get_int("Points") != 999 || s.has_key("1Unlock")) found += "the run's own changes do not hold; ";
  const std::string start = "Preference store " + file.string() + " cannot be written (";
  const std::string end = "): its settings are used read-only and changes will not be kept";
  if (log.errors().size() != 1 || !log.errors()[0].starts_with(start) || !log.errors()[0].ends_with(end))
    found += "logged: " + (log.errors().empty() ? std::string("nothing") : log.errors()[0]) + " (" +
             std::to_string(log.errors().size()) + " lines)";
  return found;
}

TEST(TroubledStore, FullDiskKeepsTheFileAndTheRunGoesOnInMemory) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  store_kept_keys(file);
  const std::string found = in_child([&] {
    // No file may grow: the disk is full. (Files can still be made, as on many a full disk.)
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return std::string("no file size limit");
    return play_on_unwritable_store(file);
  });
  EXPECT_EQ(found, "");
  expect_store_intact(file);
}

TEST(TroubledStore, ReadOnlyFolderIsUsedReadOnlyAndNeverReplaced) {
  testing_support::TempDir dir;
  const auto folder = dir.path() / "profile";
  const auto file = folder / "prefs.db";
  store_kept_keys(file);
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(folder, std::filesystem::perms(0555));
  std::filesystem::permissions(file, std::filesystem::perms(0444));
  const std::string found = in_child([&] {
    // Permissions do not hold back the superuser: play as nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot become nobody");
    return play_on_unwritable_store(file);
  });
  EXPECT_EQ(found, "");
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  expect_store_intact(file);
}

TEST(TroubledStore, StoresLaidOutByOthersAreNeverWipedNorMovedAside) {
  const std::pair<const char*, const char*> layouts[] = {
      {"an extra column", "ALTER TABLE prefs ADD COLUMN note TEXT DEFAULT 'x'"},
      {"a trigger", "CREATE TABLE audit (key TEXT); "
                    "CREATE TRIGGER keep_audit AFTER UPDATE ON prefs BEGIN INSERT INTO audit VALUES (new.key); END"},
      {"an index and another table", "CREATE INDEX by_value ON prefs (ivalue); CREATE TABLE other (x)"},
  };
  for (const auto& [what, sql] : layouts) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "prefs.db";
    store_kept_keys(file);
    ASSERT_EQ(RawDb(file).exec(sql), SQLITE_OK) << what;
    {
      engine::LogCapture log;
      PreferenceStore s(file);
      EXPECT_TRUE(s.persistent()) << what;
      EXPECT_TRUE(log.errors().empty()) << what << ": " << log.errors().front();
      expect_kept_keys(s, what);
      s.set_int("Version", 3);
    }
    expect_store_intact(file);
  }
}

TEST(TroubledStore, ATableWithoutTheStoresColumnsIsLeftAsItIs) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  ASSERT_EQ(RawDb(file).exec("CREATE TABLE prefs (key TEXT PRIMARY KEY, value BLOB); INSERT INTO prefs VALUES ('k', 'v')"),
            SQLITE_OK);
  engine::LogCapture log;
  {
    PreferenceStore s(file);
    EXPECT_FALSE(s.persistent());
    s.set_int("Version", 3);
    EXPECT_EQ(s.get_int("Version"), 3) << "the run works from memory";
  }
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.errors()[0], "Preference store " + file.string() +
                                 " cannot be opened (not laid out as a preference store: no such column: ivalue); "
                                 "settings will not be kept");
  sqlite3_stmt* row = nullptr;
  RawDb db(file);
  ASSERT_EQ(sqlite3_prepare_v2(db.db, "SELECT value FROM prefs WHERE key = 'k'", -1, &row, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(row), SQLITE_ROW) << "its row is still there";
  sqlite3_finalize(row);
}

}  // namespace
