/*
 * Keeps integer and string settings by key in one SQLite table, and carries on in memory when the
 * file cannot be used. Opening sorts failures into kinds: a corrupt file is moved aside and
 * replaced, a file that can be read but not written is copied into memory, and otherwise an empty
 * memory store takes over. Reads and single-key changes use three prepared statements that belong
 * to the current db_ and must be prepared again whenever it is replaced. A change the file refuses
 * can bring about that replacement, and is then repeated on the copy.
 */
#include "engine/prefs/preference_store.h"

#include <sqlite3.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "engine/log/log.h"

namespace engine {

namespace {
// How long a store held by another process is waited for.
constexpr int kBusyTimeoutMs = 10000;

#ifdef __EMSCRIPTEN__
// A page's files are in memory, where SQLite's write-ahead log (shared memory) cannot be;
// a rollback journal commits each write just as well.
constexpr const char* kJournalMode = "PRAGMA journal_mode=DELETE";
#else
// In this mode commits go to a "-wal" file, indexed by a "-shm" file, beside the main one. That is
// why move_aside handles three names and save() runs a checkpoint.
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
#endif

// SQLite leaves the handle null only when it could not allocate one, hence the fixed text.
std::string sqlite_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// The low byte of a result is its primary code, with detail in the bits above.
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY; comparing the whole value would
// miss it.
bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }
bool is_corrupt(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Runs one statement that returns no rows, trying again while another process holds the
// store: some of SQLite's answers (a journal mode change, a lock upgrade that would
// deadlock) come back busy at once instead of waiting.
int exec_waiting(sqlite3* db, const char* sql) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (int attempt = 0;; ++attempt) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // The deadline is tested after the attempt, so the statement runs at least once and the caller
    // gets the real result code of the last try.
    if (!is_busy(rc) || std::chrono::steady_clock::now() >= deadline) return rc;
    // The pauses grow from 5 ms by 5 ms each time and stay at 50 ms from the tenth on.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 + 5 * attempt, 50)));
  }
}

// A row uses one of the two value columns and leaves the other NULL. Readers tell the kind by
// whether svalue holds text, so an empty string is still a string.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, ivalue INTEGER, svalue TEXT)";
}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
  // Memory was asked for here, so this is not a fallback and nothing is logged unless even that
  // fails.
  if (file_ == ":memory:") {
    persistent_ = false;
    if (!open_memory()) log_error("Preference store cannot be opened in memory");
    return;
  }
  const std::string name = file_.string();
  Opened opened = open_file();
  if (opened.trouble == Trouble::Corrupt) {
    std::string aside, why;
    // Moving aside is tried once. If the fresh file also turns out corrupt, the switch below
    // treats it as unusable instead of looping.
    if (move_aside(aside, why)) {
      log_error("Preference store " + name + " is corrupt (" + opened.why + "): moved aside to " + aside +
                "; starting with a fresh store");
      opened = open_file();
    } else {
      log_error("Preference store " + name + " is corrupt (" + opened.why + ") and cannot be moved aside (" + why +
                "); settings will not be kept");
      opened.trouble = Trouble::Unusable;
      // The failure has just been logged in full; an empty reason keeps the switch from logging it
      // again.
      opened.why.clear();
    }
  }
  switch (opened.trouble) {
    case Trouble::None: return;
    // Returns instead of breaking, because fall_back_to_memory opens the memory store itself and
    // the code after the switch would replace its copy with an empty one.
    case Trouble::ReadOnly: fall_back_to_memory(opened.why); return;
    case Trouble::Busy:
      log_error("Preference store " + name + " is held by another process (" + opened.why +
                "); settings will not be kept");
      break;
    case Trouble::Corrupt:  // a fresh file was just made and is corrupt already
    case Trouble::Unusable:
      if (!opened.why.empty())
        log_error("Preference store " + name + " cannot be opened (" + opened.why + "); settings will not be kept");
      break;
  }
  persistent_ = false;
  if (!open_memory()) log_error("Preference store cannot be opened in memory either");
}

PreferenceStore::~PreferenceStore() { close(); }

void PreferenceStore::close() {
  // Statements go before the connection, since sqlite3_close refuses to close one that still has
  // any. The pointers are nulled so that close() can be called repeatedly and other methods can
  // test them.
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
    // SQLite allocates the message, so it must be released with sqlite3_free, which accepts null.
    sqlite3_free(err);
    return false;
  }
  return true;
}

PreferenceStore::Opened PreferenceStore::open_file() {
  close();
  const std::string name = file_.string();
  std::error_code ec;
  // The error is not looked at: if the folder could not be made, opening the file fails below and
  // is classified there.
  std::filesystem::create_directories(file_.parent_path(), ec);
  const auto status = std::filesystem::status(file_, ec);
  // Must be noted before the open, which creates a missing file. classify() uses it to tell a file
  // worth reading into memory from one that was never there.
  const bool existed = std::filesystem::exists(status);
  // Reading a named pipe or a device would wait for a writer forever, or never end.
  if (existed && !std::filesystem::is_regular_file(status)) return {Trouble::Unusable, "not a regular file"};
  auto trouble = [&](Trouble t, int rc) {
    // The message belongs to the connection, so it is copied before close(). If the connection has
    // no error of its own, the text for rc is used, as for the SQLITE_READONLY passed in further
    // down.
    Opened o{t, db_ && sqlite3_errcode(db_) != SQLITE_OK ? sqlite_error(db_) : sqlite3_errstr(rc)};
    close();
    return o;
  };
  auto classify = [&](int rc) {
    if (is_corrupt(rc)) return trouble(Trouble::Corrupt, rc);
    if (is_busy(rc)) return trouble(Trouble::Busy, rc);
    // A file that is there but cannot be changed (read-only, disk full, no room for its
    // log beside it) can still be read.
    return trouble(existed ? Trouble::ReadOnly : Trouble::Unusable, rc);
  };
  int rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // Success here says little about the contents: SQLite reads the file only when the first
  // statement needs it.
  if (rc != SQLITE_OK) return classify(rc);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Quick check first: a file that is not a database, or a damaged one, fails here.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  std::string verdict;
  if (rc == SQLITE_ROW) {
    const unsigned char* r = sqlite3_column_text(check, 0);
    verdict = r ? reinterpret_cast<const char*>(r) : "";
  }
  sqlite3_finalize(check);
  // Without a row the check could not run at all, and the code decides, such as SQLITE_NOTADB for
  // a foreign file. A row with text other than "ok" describes damage that was found.
  if (rc != SQLITE_ROW) return classify(rc);
  if (verdict != "ok") {
    Opened o{Trouble::Corrupt, verdict};
    close();
    return o;
  }
  // For a write-protected file SQLite quietly opens read-only and still reports success, so this
  // has to be asked.
  if (sqlite3_db_readonly(db_, "main") == 1) return trouble(Trouble::ReadOnly, SQLITE_READONLY);
  if ((rc = exec_waiting(db_, kJournalMode)) != SQLITE_OK) return classify(rc);
  // In WAL mode this setting syncs at checkpoints rather than at each commit, which keeps single
  // writes cheap; save() raises it for as long as it runs.
  if ((rc = exec_waiting(db_, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return classify(rc);
  if ((rc = exec_waiting(db_, kSchema)) != SQLITE_OK) return classify(rc);
  // A table of that name without the columns the store reads is no store of ours: it is
  // left as it is.
  if (!prepare_statements()) {
    Opened o{Trouble::Unusable, "not laid out as a preference store: " + sqlite_error(db_)};
    close();
    return o;
  }
  return {};
}

bool PreferenceStore::prepare_statements() {
  // The && chain stops at the first failure and leaves the later pointers as they were, null after
  // close(). The upsert replaces both value columns, so a key that changes from string to integer
  // loses its old text.
  return sqlite3_prepare_v2(db_, "SELECT ivalue, svalue FROM prefs WHERE key = ?1", -1, &select_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_,
                            "INSERT INTO prefs (key, ivalue, svalue) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET ivalue = excluded.ivalue, svalue = excluded.svalue",
                            -1, &upsert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &remove_, nullptr) == SQLITE_OK;
}

bool PreferenceStore::open_memory() {
  // A ":memory:" database lives and dies with its connection, so this also discards whatever an
  // earlier memory store held.
  close();
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !prepare_statements()) {
    close();
    return false;
  }
  return true;
}

bool PreferenceStore::copy_file_to_memory(std::string& why) {
  return copy_file_to_memory(file_.string(), SQLITE_OPEN_READONLY, why) ||
         // Where not even the log's index can be made beside it (a full disk, a read-only
         // folder), the file is read as it stands: a store closed cleanly holds it all.
         copy_file_to_memory(file_as_uri() + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, why);
}

std::string PreferenceStore::file_as_uri() const {
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(file_).string()) {
    // In a URI "?" starts the parameters, "#" a fragment and "%" an escape, so these must be
    // encoded for the file name to survive: "?" is 0x3F and becomes "%3F".
    if (c == '?' || c == '#' || c == '%') {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(c >> 4) & 0xf];
      uri += hex[c & 0xf];
    } else {
      uri += c;
    }
  }
  return uri;
}

bool PreferenceStore::copy_file_to_memory(const std::string& name, int flags, std::string& why) {
  sqlite3* source = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &source, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc == SQLITE_OK) sqlite3_busy_timeout(source, kBusyTimeoutMs);
  // The current connection is closed only once the source has opened. The lambda lets each failing
  // step leave early while the clean-up below still runs.
  const bool copied = rc == SQLITE_OK && [&] {
    close();
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK)
      return false;
    sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source, "main");
    if (!backup) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    do {
      // -1 copies all remaining pages in one call. SQLITE_DONE means complete; a busy or locked
      // result can be retried on the same backup until the deadline.
      rc = sqlite3_backup_step(backup, -1);
      if (is_busy(rc)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (is_busy(rc) && std::chrono::steady_clock::now() < deadline);
    sqlite3_backup_finish(backup);
    // The source may have no prefs table yet, so the schema is run on the copy too. Statements
    // come last because they need both the table and the new connection.
    return rc == SQLITE_DONE && sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
           prepare_statements();
  }();
  // If the source reports no error, the failure lay elsewhere and the text for rc is used.
  if (!copied) why = source && sqlite3_errcode(source) != SQLITE_OK ? sqlite_error(source) : sqlite3_errstr(rc);
  // Needed even after a failed open, which usually still yields a handle; closing null does
  // nothing.
  sqlite3_close(source);
  if (!copied) {
    close();
    return false;
  }
  // From now on save() does nothing and run_change() does not fall back a second time.
  persistent_ = false;
  return true;
}

void PreferenceStore::fall_back_to_memory(const std::string& why) {
  const std::string name = file_.string();
  std::string copy_why;
  // This replaces db_ and all three statements, so pointers to them taken before the call must not
  // be used afterwards.
  if (copy_file_to_memory(copy_why)) {
    log_error("Preference store " + name + " cannot be written (" + why +
              "): its settings are used read-only and changes will not be kept");
    return;
  }
  log_error("Preference store " + name + " cannot be written (" + why + ") nor read (" + copy_why +
            "); settings will not be kept");
  persistent_ = false;
  if (!open_memory()) log_error("Preference store cannot be opened in memory either");
}

bool PreferenceStore::move_aside(std::string& aside, std::string& why) {
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  // A store found corrupt again within the same second gets a name of its own.
  std::error_code ec;
  auto taken = [&ec](const std::string& name) {
    for (const char* suffix : {"", "-wal", "-shm"})
      if (std::filesystem::exists(std::filesystem::symlink_status(name + suffix, ec))) return true;
    return false;
  };
  const std::string base = file_.string() + ".broken-" + std::to_string(stamp);
  aside = base;
  // The names tried are the base, then base-2, base-3 and so on, until one is free together with
  // its two companion files.
  for (int n = 2; taken(aside); ++n) aside = base + "-" + std::to_string(n);
  // The log may hold commits that are not in the main file yet, so it moves along under a matching
  // name. The main file goes first: if that fails, nothing has been moved.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::filesystem::path from = file_.string() + suffix;
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, aside + suffix, ec);
    if (ec) {
      why = ec.message();
      return false;
    }
  }
  return true;
}

std::optional<PreferenceStore::Stored> PreferenceStore::get(const std::string& key) const {
  // Null when not even the memory store could be opened; every key then reads as absent.
  if (!select_) return std::nullopt;
  sqlite3_reset(select_);
  // The explicit length keeps a key with zero bytes whole, and SQLITE_TRANSIENT makes SQLite take
  // its own copy.
  sqlite3_bind_text(select_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  std::optional<Stored> out;
  const int rc = sqlite3_step(select_);
  if (rc == SQLITE_ROW) {
    if (sqlite3_column_type(select_, 1) == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 1));
      out = std::string(text ? text : "", size_t(sqlite3_column_bytes(select_, 1)));
    } else {
      // Clamping keeps the sign and nearest limit where a plain cast would wrap: 3000000000 reads
      // as 2147483647. A row with both columns NULL reads as 0.
      const sqlite3_int64 v = sqlite3_column_int64(select_, 0);
      // A stored value outside 32 bits (written by something else) is clamped.
      out = std::int32_t(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    }
  } else if (rc != SQLITE_DONE) {
    log_error("Preference store: reading \"" + key + "\" failed: " + sqlite_error(db_));
  }
  // Ends the read at once; a statement left on its row would keep its read transaction open and
  // could hold up checkpoints.
  sqlite3_reset(select_);
  return out;
}

std::int32_t PreferenceStore::get_int(const std::string& key, std::int32_t default_value) const {
  auto v = get(key);
  // A key stored as the other kind gives the default, with no conversion: the string "5" is not
  // read as the integer 5.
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

// True means the change is finished with, whether it succeeded or failed with a log line. False
// means the store has moved to memory and the caller should make the change again there.
bool PreferenceStore::run_change(sqlite3_stmt* statement, const std::string& what) {
  const int rc = sqlite3_step(statement);
  // Copied now, because the reset and the fallback below touch the connection the message comes
  // from.
  const std::string why = sqlite_error(db_);
  sqlite3_reset(statement);
  if (rc == SQLITE_DONE) return true;
  // Falling back makes sense only while the file is in use. Corruption and constraint failures are
  // just logged; a broken constraint would fail the same way on the copy.
  if (persistent_ && !is_corrupt(rc) && (rc & 0xff) != SQLITE_CONSTRAINT) {
    fall_back_to_memory(why);
    return false;
  }
  log_error("Preference store: " + what + " failed: " + why);
  return true;
}

bool PreferenceStore::write(const std::string& key, const Stored& value) {
  // True although nothing was written, since a second try without a store would do no better.
  if (!upsert_) return true;
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  if (auto* i = std::get_if<std::int32_t>(&value)) {
    sqlite3_bind_int64(upsert_, 2, *i);
    // A reset keeps earlier bindings, so the unused column is set to NULL explicitly; otherwise
    // text from a previous write could end up in this row.
    sqlite3_bind_null(upsert_, 3);
  } else {
    const auto& s = std::get<std::string>(value);
    sqlite3_bind_null(upsert_, 2);
    sqlite3_bind_text(upsert_, 3, s.data(), int(s.size()), SQLITE_TRANSIENT);
  }
  return run_change(upsert_, "writing \"" + key + "\"");
}

// A change the file refused is made again on the copy in memory.
void PreferenceStore::set_int(const std::string& key, std::int32_t value) {
  // The second call uses the statement prepared for the copy. It cannot ask for a third, as
  // persistent_ is false by then.
  if (!write(key, value)) write(key, value);
}
void PreferenceStore::set_string(const std::string& key, const std::string& value) {
  if (!write(key, value)) write(key, value);
}

void PreferenceStore::delete_key(const std::string& key) {
  // At most two passes: one on the file and, after a fallback, one on the copy. remove_ is read
  // afresh each time because the fallback replaces it, and it is null if no store could be opened.
  for (int attempt = 0; attempt < 2 && remove_; ++attempt) {
    sqlite3_reset(remove_);
    sqlite3_bind_text(remove_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    if (run_change(remove_, "deleting \"" + key + "\"")) return;
  }
}

void PreferenceStore::delete_all() {
  for (int attempt = 0; attempt < 2 && db_; ++attempt) {
    // Prepared inside the loop because a statement belongs to one connection, and db_ may be a
    // different one on the second pass.
    sqlite3_stmt* clear = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM prefs", -1, &clear, nullptr) != SQLITE_OK) {
      log_error("Preference store: deleting every key failed: " + sqlite_error(db_));
      return;
    }
    const bool done = run_change(clear, "deleting every key");
    sqlite3_finalize(clear);
    if (done) return;
  }
}

void PreferenceStore::save() {
  if (!db_ || !persistent_) return;
#ifdef __EMSCRIPTEN__
  // Every write is in the page's in-memory file already; the profile folder is copied
  // into the browser's IndexedDB now (web/pre.js), where it outlives the page.
  EM_ASM({
    if (Module.ironcogPersist) Module.ironcogPersist();
  });
#else
  // Move the log into the main file and sync it: the data is on disk when this returns.
  exec("PRAGMA synchronous=FULL");
  // A busy result, as when another process still reads an older state, is not logged: the changes
  // stay committed in the log and a later checkpoint can move them.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr) != SQLITE_OK &&
      sqlite3_errcode(db_) != SQLITE_BUSY)
    log_error("Preference store: save failed: " + sqlite_error(db_));
  exec("PRAGMA synchronous=NORMAL");
#endif
}

std::vector<std::pair<std::string, PreferenceStore::Stored>> PreferenceStore::all() const {
  std::vector<std::pair<std::string, Stored>> out;
  if (!db_) return out;
  sqlite3_stmt* s = nullptr;
  // Sorted by SQLite's default byte order, so capitals come before small letters.
  if (sqlite3_prepare_v2(db_, "SELECT key, ivalue, svalue FROM prefs ORDER BY key", -1, &s, nullptr) != SQLITE_OK)
    return out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), size_t(sqlite3_column_bytes(s, 0)));
    // The same rule as in get(): text in svalue means a string, anything else is read as an
    // integer and clamped to 32 bits.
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
