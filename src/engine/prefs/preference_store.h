// The preference store: everything the game keeps between runs, as string keys holding
// 32-bit integers or strings, in one SQLite file per profile. Every write is committed
// at once (write-ahead log), so a process killed at any moment leaves, for each key,
// its old or its new value; save() also forces the data to disk. Two processes on one
// profile take turns through SQLite's locking and never corrupt it.
//
// A store that cannot be used as it is never loses what it holds: only a file SQLite
// itself finds corrupt or not a database is moved aside (kept, never deleted); a store
// another process holds is waited for; one that cannot be written (a read-only folder, a
// full disk) is read into memory and used from there for the run, its file untouched.
// Each case logs one line saying what happened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PreferenceStore {
 public:
  using Stored = std::variant<std::int32_t, std::string>;

  // Opens (or creates) the store file; ":memory:" keeps a store in memory only.
  explicit PreferenceStore(std::filesystem::path file);
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  std::int32_t get_int(const std::string& key, std::int32_t default_value = 0) const;
  std::string get_string(const std::string& key, const std::string& default_value = {}) const;
  void set_int(const std::string& key, std::int32_t value);
  void set_string(const std::string& key, const std::string& value);
  bool has_key(const std::string& key) const;
  void delete_key(const std::string& key);
  void delete_all();
  // Forces everything written so far to durable storage.
  void save();

  std::optional<Stored> get(const std::string& key) const;
  // Every key with its value, sorted by key.
  std::vector<std::pair<std::string, Stored>> all() const;
  const std::filesystem::path& file() const { return file_; }
  // False when what is written is not kept past this run (the store is used from memory).
  bool persistent() const { return persistent_; }

 private:
  // Why a store file could not be used as it is.
  enum class Trouble { None, Corrupt, Busy, ReadOnly, Unusable };
  struct Opened {
    Trouble trouble = Trouble::None;
    std::string why;
  };
  Opened open_file();
  bool prepare_statements();
  bool open_memory();
  // Reads the file into a store in memory (for one that cannot be written).
  bool copy_file_to_memory(std::string& why);
  bool copy_file_to_memory(const std::string& name, int open_flags, std::string& why);
  std::string file_as_uri() const;
  // For a file that cannot be written (found at start or at a write): the rest of the
  // run works on a copy of it in memory.
  void fall_back_to_memory(const std::string& why);
  bool move_aside(std::string& aside, std::string& why);
  void close();
  bool exec(const char* sql) const;
  bool write(const std::string& key, const Stored& value);  // as run_change
  // Runs a prepared change. False when the file refused it and the store moved to
  // memory: the change is then to be made again there.
  bool run_change(sqlite3_stmt* statement, const std::string& what);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool persistent_ = true;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

}  // namespace engine
