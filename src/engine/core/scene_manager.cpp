#include "engine/core/scene_manager.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/internal/json.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"

namespace engine {

// A background read and parse of one scene file.
struct SceneManager::AsyncState {
  std::shared_ptr<LoadOperation> op;
  int index = -1;
  std::thread worker;
  // Set by the reader after `text` and `error`; end_of_frame() looks at those two only once this
  // is true.
  std::atomic<bool> finished{false};
  std::string text;   // file contents, once read
  std::string error;  // set when the file cannot be read
  bool stand_in = false;  // the text is the stand-in's (see set_stand_in)

  ~AsyncState() {
    // The reader writes into this object through a plain pointer, so it must end before the
    // members go. Destroying a thread that is still joinable would also terminate the program.
    if (worker.joinable()) worker.join();
  }
};

// Starts with an empty scene because active() dereferences active_ without a check. This already
// uses the engine's clock, which must therefore exist before the manager.
SceneManager::SceneManager(Engine& engine) : engine_(engine) { reset_to_empty(); }

SceneManager::~SceneManager() {
  // Waits for a reader that is still at work.
  async_.reset();
  if (active_) active_->destroy_all();
  active_.reset();
}

// Accepts either a bare array or an object that holds the array under "scenes".
bool SceneManager::load_build_list(const std::filesystem::path& file) {
  std::string error;
  auto doc = read_json_file(file, error);
  if (!doc) {
    log_error(error);
    return false;
  }
  const nlohmann::json& root = json_of(*doc);
  const nlohmann::json* list = &root;
  if (root.is_object() && root.contains("scenes")) list = &root["scenes"];
  if (!list->is_array()) {
    log_error(file.string() + ": expected a list of scenes");
    return false;
  }
  // Collected aside, so one bad entry rejects the whole file and leaves the previous list in
  // place.
  std::vector<BuildEntry> entries;
  for (const auto& e : *list) {
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("file") || !e["file"].is_string()) {
      log_error(file.string() + ": each scene needs a \"name\" and a \"file\"");
      return false;
    }
    entries.push_back({e["name"].get<std::string>(), e["file"].get<std::string>()});
  }
  build_list_ = std::move(entries);
  return true;
}

// With duplicate names the first entry wins.
int SceneManager::index_of(std::string_view name) const {
  for (size_t i = 0; i < build_list_.size(); ++i)
    if (build_list_[i].name == name) return int(i);
  return -1;
}

void SceneManager::set_stand_in(std::string name, std::string text, std::filesystem::path file, int index) {
  stand_in_ = StandIn{std::move(name), std::move(text), std::move(file), index};
}

bool SceneManager::load_stand_in_now() {
  if (!stand_in_) return false;
  pending_.reset();
  async_.reset();
  return switch_to_file(stand_in_->file, stand_in_->name, stand_in_->index, &stand_in_->text);
}

std::shared_ptr<LoadOperation> SceneManager::load_stand_in_async(LoadMode mode) {
  auto op = std::make_shared<LoadOperation>();
  op->released_ = mode != LoadMode::Hold;
  async_.reset();
  async_ = std::make_unique<AsyncState>();
  async_->op = op;
  async_->index = stand_in_->index;
  async_->stand_in = true;
  async_->finished = true;
  op->progress_ = 0.85f;
  op->ready_ = true;
  return op;
}

// There is a single slot: a second request before the end of the frame replaces the first.
bool SceneManager::load(int index) {
  if (is_stand_in(index)) {
    pending_ = Pending{index, true};
    return true;
  }
  if (index < 0 || index >= int(build_list_.size())) {
    log_error("Scene with build index " + std::to_string(index) + " is not in the build list");
    return false;
  }
  pending_ = Pending{index};
  return true;
}

bool SceneManager::load(std::string_view name) {
  if (is_stand_in(name)) {
    pending_ = Pending{stand_in_->index, true};
    return true;
  }
  const int index = index_of(name);
  if (index < 0) {
    log_error("Scene \"" + std::string(name) + "\" is not in the build list");
    return false;
  }
  return load(index);
}

// True may mean only that the switch is queued: inside a frame the outcome is not known yet.
bool SceneManager::load_now(int index) {
  if (is_stand_in(index)) {
    if (engine_.in_frame()) {
      pending_ = Pending{index, true};
      return true;
    }
    return load_stand_in_now();
  }
  if (index < 0 || index >= int(build_list_.size())) {
    log_error("Scene with build index " + std::to_string(index) + " is not in the build list");
    return false;
  }
  // Inside a frame the scene being run cannot go away under its own hooks: switch at
  // the end of the frame instead.
  if (engine_.in_frame()) {
    pending_ = Pending{index};
    return true;
  }
  pending_.reset();
  async_.reset();
  return switch_to(index, nullptr);
}

bool SceneManager::load_now(std::string_view name) {
  if (is_stand_in(name)) {
    if (engine_.in_frame()) {
      pending_ = Pending{stand_in_->index, true};
      return true;
    }
    return load_stand_in_now();
  }
  const int index = index_of(name);
  if (index < 0) {
    log_error("Scene \"" + std::string(name) + "\" is not in the build list");
    return false;
  }
  return load_now(index);
}

bool SceneManager::load_file_now(const std::filesystem::path& file, std::string name, int index) {
  // The stem of levels/test.json is "test".
  if (name.empty()) name = file.stem().string();
  return switch_to_file(file, name, index, nullptr);
}

std::shared_ptr<LoadOperation> SceneManager::load_async(int index, LoadMode mode) {
  if (is_stand_in(index)) return load_stand_in_async(mode);
  auto op = std::make_shared<LoadOperation>();
  op->released_ = mode != LoadMode::Hold;
  if (index < 0 || index >= int(build_list_.size())) {
    log_error("Scene with build index " + std::to_string(index) + " is not in the build list");
    // An unknown scene still gives an operation, already done and failed, so the caller can poll
    // it like any other.
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  // Joins an earlier reader, so this can wait for that file to be read.
  async_.reset();
  async_ = std::make_unique<AsyncState>();
  async_->op = op;
  async_->index = index;
  // Resolved on the calling thread and copied into the reader, which then touches neither the
  // build list nor the engine.
  const std::filesystem::path path = engine_.assets().resolve(build_list_[size_t(index)].file);
  AsyncState* state = async_.get();
  auto read = [state, path] {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
      state->error = path.string() + ": cannot be read";
    } else {
      // The file was opened at its end, so the position is its size. A failed query gives -1,
      // which becomes an empty text below.
      const std::streamsize size = in.tellg();
      in.seekg(0);
      std::string text(size_t(std::max<std::streamsize>(size, 0)), '\0');
      // Read in pieces so the progress bar moves on large scenes.
      constexpr std::streamsize kChunk = 1 << 16;
      std::streamsize done = 0;
      while (done < size && in) {
        const std::streamsize n = std::min(kChunk, size - done);
        in.read(text.data() + done, n);
        done += in.gcount();
        // Reading fills the first 0.8 of the bar: a 1 MiB file takes 16 full pieces of 64 KiB,
        // each worth 0.05.
        state->op->progress_ = float(0.8 * double(done) / double(std::max<std::streamsize>(size, 1)));
      }
      // Keeps only what arrived when the read stops early.
      text.resize(size_t(done));
      state->text = std::move(text);
    }
    state->op->progress_ = 0.85f;
    // Must follow the writes to `text` and `error`, since it hands them to the main thread.
    state->finished = true;
    state->op->ready_ = true;
  };
#ifdef __EMSCRIPTEN__
  read();  // a page has no threads to spare, and its files are in memory already
#else
  state->worker = std::thread(read);
#endif
  return op;
}

std::shared_ptr<LoadOperation> SceneManager::load_async(std::string_view name, LoadMode mode) {
  if (is_stand_in(name)) return load_stand_in_async(mode);
  const int index = index_of(name);
  if (index < 0) {
    log_error("Scene \"" + std::string(name) + "\" is not in the build list");
    auto op = std::make_shared<LoadOperation>();
    op->failed_ = true;
    op->done_ = true;
    return op;
  }
  return load_async(index, mode);
}

void SceneManager::reset_to_empty(std::string name) {
  if (active_) {
    // Told before the objects are destroyed, while listeners can still reach them.
    engine_.notify_scene_unloading(*active_);
    active_->destroy_all();
  }
  active_ = std::make_unique<Scene>(&engine_, std::move(name), true);
  engine_.clock().mark_level_load();
}

void SceneManager::end_of_frame() {
  // On the virtual clock a frame stands for 1/60 s however fast it runs: waiting for the
  // reader here keeps scripted runs and tests independent of how busy the machine is.
  if (async_ && !async_->finished && engine_.clock().mode() == Clock::Mode::Virtual && async_->worker.joinable())
    async_->worker.join();
  if (async_ && async_->finished && !async_->op->held()) {
    // `finished` is set shortly before the reader's last statement, so the thread may still be
    // ending.
    if (async_->worker.joinable()) async_->worker.join();
    // Taken out of async_ first: load_stand_in_now() clears async_, and the new scene's hooks may
    // start another background load there.
    std::unique_ptr<AsyncState> state = std::move(async_);
    bool ok = false;
    if (state->stand_in) ok = stand_in_ && load_stand_in_now();
    else ok = state->error.empty() && switch_to(state->index, &state->text);
    if (!state->error.empty()) log_error(state->error);
    state->op->progress_ = ok ? 1.0f : state->op->progress_.load();
    state->op->failed_ = !ok;
    // Set last, so whoever sees is_done() also reads the final result.
    state->op->done_ = true;
    return;
  }
  if (pending_) {
    const Pending p = *pending_;
    // Cleared before the switch, so that a load requested by the new scene's hooks is kept for the
    // next frame.
    pending_.reset();
    if (p.stand_in) load_stand_in_now();
    else switch_to(p.index, nullptr);
  }
}

// The index must lie within the build list; nothing here checks it.
bool SceneManager::switch_to(int index, const std::string* preparsed_text) {
  const BuildEntry& entry = build_list_[size_t(index)];
  return switch_to_file(engine_.assets().resolve(entry.file), entry.name, index, preparsed_text);
}

bool SceneManager::switch_to_file(const std::filesystem::path& file, const std::string& name, int index,
                                  const std::string* text) {
  // A load from outside a frame (start-up, a test, the console) runs as this engine's.
  Engine::Scope scope(engine_);
  std::string error;
  std::optional<JsonDocument> doc;
  // With a text given the file is not opened, but its path still names the scene in errors and
  // becomes its path.
  if (text) doc = parse_json_text(*text, file.string(), error);
  else doc = read_json_file(file, error);
  if (!doc) {
    log_error("Scene \"" + name + "\" cannot be loaded: " + error);
    return false;
  }
  // Build the new scene first, so that a scene that cannot be built leaves the old one.
  auto scene = std::make_unique<Scene>(&engine_, name, false);
  scene->set_build_index(index);
  scene->set_path(file.string());
  if (!build_scene(*scene, *doc, file.string())) {
    log_error("Scene \"" + name + "\" cannot be loaded");
    // Clears what was built so far; the active scene has not been touched.
    scene->destroy_all();
    return false;
  }
  engine_.notify_scene_built(*scene);
  if (active_) {
    // Kept objects must leave the old scene before destroy_all(), or they would go with it.
    active_->move_kept_objects_to(*scene);
    engine_.notify_scene_unloading(*active_);
    active_->destroy_all();
  }
  // Replaced before start_running(), so hooks that ask for the active scene get the new one.
  active_ = std::move(scene);
  engine_.clock().mark_level_load();
  active_->start_running();
  engine_.notify_scene_loaded(*active_);
  return true;
}

// Unlike switch_to_file() this moves no kept objects and reports neither a built nor a loaded
// scene; systems hear only that the old one unloads.
bool SceneManager::edit_now(const JsonDocument& doc, const std::string& name, const std::filesystem::path& path,
                            int index, Scene::EditorFilter live_in_editor) {
  auto scene = std::make_unique<Scene>(&engine_, name, false);
  scene->set_build_index(index);
  scene->set_path(path.string());
  // The filter is in place before the first object is built.
  scene->set_editing(std::move(live_in_editor));
  if (!build_scene(*scene, doc, path.string())) {
    log_error("Scene \"" + name + "\" cannot be opened for editing");
    scene->destroy_all();
    return false;
  }
  if (active_) {
    engine_.notify_scene_unloading(*active_);
    active_->destroy_all();
  }
  active_ = std::move(scene);
  active_->start_running();
  return true;
}

}  // namespace engine
