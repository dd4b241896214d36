// The preference store: everything the game keeps between runs, as string keys holding
// 32-bit integers or strings, in one SQLite file per profile. Every write is committed
// at once (write-ahead log), so a process killed at any moment leaves, for each key,
// its old or its new value; save() also forces the data to disk. Two processes on one
// profile take turns through SQLite's locking and never corrupt it.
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

  // Opens (or creates) the store file. A file that cannot be opened or is corrupt is
  // moved aside (kept, never deleted), an error line is logged and a fresh store is used.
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
  // False when even a fresh file could not be made; the store then lives in memory.
  bool persistent() const { return persistent_; }

 private:
  bool open(const std::filesystem::path& file);
  void move_aside();
  void close();
  bool exec(const char* sql) const;
  void write(const std::string& key, const Stored& value);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool persistent_ = true;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

}  // namespace engine
