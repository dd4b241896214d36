#include "engine/prefs/preference_store.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

#include "engine/core/log.h"

namespace engine {

namespace {
constexpr int kBusyTimeoutMs = 10000;

std::string sqlite_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }
}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
  if (open(file_)) return;
  // Keep the broken file for inspection and start afresh.
  move_aside();
  if (open(file_)) return;
  log_error("Preference store " + file_.string() + " cannot be created; settings will not be kept");
  persistent_ = false;
  if (!open(":memory:")) log_error("Preference store cannot be opened in memory either");
}

PreferenceStore::~PreferenceStore() { close(); }

void PreferenceStore::close() {
  for (sqlite3_stmt* s : {select_, upsert_, remove_})
    if (s) sqlite3_finalize(s);
  select_ = upsert_ = remove_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool PreferenceStore::exec(const char* sql) const {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    log_error(std::string("Preference store: ") + (err ? err : "error") + " (" + file_.string() + ")");
    sqlite3_free(err);
    return false;
  }
  return true;
}

bool PreferenceStore::open(const std::filesystem::path& file) {
  close();
  const std::string name = file.string();
  if (name != ":memory:") {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    log_error("Preference store " + name + " cannot be opened: " + sqlite_error(db_));
    close();
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Quick check first: a file that is not a database, or a damaged one, fails here.
  sqlite3_stmt* check = nullptr;
  bool healthy = false;
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW) {
    const unsigned char* r = sqlite3_column_text(check, 0);
    healthy = r && std::string(reinterpret_cast<const char*>(r)) == "ok";
  }
  sqlite3_finalize(check);
  if (!healthy) {
    log_error("Preference store " + name + " is corrupt: " + sqlite_error(db_));
    close();
    return false;
  }
  const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
                  exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, ivalue INTEGER, svalue TEXT)");
  if (!ok) {
    close();
    return false;
  }
  if (sqlite3_prepare_v2(db_, "SELECT ivalue, svalue FROM prefs WHERE key = ?1", -1, &select_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_,
                         "INSERT INTO prefs (key, ivalue, svalue) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET ivalue = excluded.ivalue, svalue = excluded.svalue",
                         -1, &upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &remove_, nullptr) != SQLITE_OK) {
    log_error("Preference store " + name + ": " + sqlite_error(db_));
    close();
    return false;
  }
  return true;
}

void PreferenceStore::move_aside() {
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string aside = file_.string() + ".broken-" + std::to_string(stamp);
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::filesystem::path from = file_.string() + suffix;
    if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, aside + suffix, ec);
  }
  if (!ec) log_error("Preference store moved aside to " + aside + "; starting with a fresh store");
  else log_error("Preference store could not be moved aside: " + ec.message());
}

std::optional<PreferenceStore::Stored> PreferenceStore::get(const std::string& key) const {
  if (!select_) return std::nullopt;
  sqlite3_reset(select_);
  sqlite3_bind_text(select_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  std::optional<Stored> out;
  const int rc = sqlite3_step(select_);
  if (rc == SQLITE_ROW) {
    if (sqlite3_column_type(select_, 1) == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 1));
      out = std::string(text ? text : "", size_t(sqlite3_column_bytes(select_, 1)));
    } else {
      const sqlite3_int64 v = sqlite3_column_int64(select_, 0);
      // A stored value outside 32 bits (written by something else) is clamped.
      out = std::int32_t(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    }
  } else if (rc != SQLITE_DONE) {
    log_error("Preference store: reading \"" + key + "\" failed: " + sqlite_error(db_));
  }
  sqlite3_reset(select_);
  return out;
}

std::int32_t PreferenceStore::get_int(const std::string& key, std::int32_t default_value) const {
  auto v = get(key);
  if (v)
    if (auto* i = std::get_if<std::int32_t>(&*v)) return *i;
  return default_value;
}

std::string PreferenceStore::get_string(const std::string& key, const std::string& default_value) const {
  auto v = get(key);
  if (v)
    if (auto* s = std::get_if<std::string>(&*v)) return *s;
  return default_value;
}

bool PreferenceStore::has_key(const std::string& key) const { return get(key).has_value(); }

void PreferenceStore::write(const std::string& key, const Stored& value) {
  if (!upsert_) return;
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  if (auto* i = std::get_if<std::int32_t>(&value)) {
    sqlite3_bind_int64(upsert_, 2, *i);
    sqlite3_bind_null(upsert_, 3);
  } else {
    const auto& s = std::get<std::string>(value);
    sqlite3_bind_null(upsert_, 2);
    sqlite3_bind_text(upsert_, 3, s.data(), int(s.size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_step(upsert_) != SQLITE_DONE)
    log_error("Preference store: writing \"" + key + "\" failed: " + sqlite_error(db_));
  sqlite3_reset(upsert_);
}

void PreferenceStore::set_int(const std::string& key, std::int32_t value) { write(key, value); }
void PreferenceStore::set_string(const std::string& key, const std::string& value) { write(key, value); }

void PreferenceStore::delete_key(const std::string& key) {
  if (!remove_) return;
  sqlite3_reset(remove_);
  sqlite3_bind_text(remove_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(remove_) != SQLITE_DONE)
    log_error("Preference store: deleting \"" + key + "\" failed: " + sqlite_error(db_));
  sqlite3_reset(remove_);
}

void PreferenceStore::delete_all() {
  if (db_) exec("DELETE FROM prefs");
}

void PreferenceStore::save() {
  if (!db_ || !persistent_) return;
  // Move the log into the main file and sync it: the data is on disk when this returns.
  exec("PRAGMA synchronous=FULL");
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr) != SQLITE_OK &&
      sqlite3_errcode(db_) != SQLITE_BUSY)
    log_error("Preference store: save failed: " + sqlite_error(db_));
  exec("PRAGMA synchronous=NORMAL");
}

std::vector<std::pair<std::string, PreferenceStore::Stored>> PreferenceStore::all() const {
  std::vector<std::pair<std::string, Stored>> out;
  if (!db_) return out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, ivalue, svalue FROM prefs ORDER BY key", -1, &s, nullptr) != SQLITE_OK)
    return out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), size_t(sqlite3_column_bytes(s, 0)));
    if (sqlite3_column_type(s, 2) == SQLITE_TEXT) {
      out.emplace_back(std::move(key), std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                                                   size_t(sqlite3_column_bytes(s, 2))));
    } else {
      const sqlite3_int64 v = sqlite3_column_int64(s, 1);
      out.emplace_back(std::move(key), std::int32_t(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v)));
    }
  }
  sqlite3_finalize(s);
  return out;
}

}  // namespace engine
