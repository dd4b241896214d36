// The build list and scene loading: by build index or name, at once (at the end of the
// frame) or in the background with a progress value that stays below 0.9 until the
// engine switches to the new scene. A switch destroys every object of the old scene.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/core/json_document.h"
#include "engine/core/scene.h"

namespace engine {

class Engine;
class Scene;

struct BuildEntry {
  std::string name;
  std::string file;  // under the asset folder
};

// A background load. Progress stays below 0.9 until the switch, then reads 1. A held
// load (a client waiting for the server's go) reads its file in the background and
// switches only once released.
class LoadOperation {
 public:
  float progress() const { return progress_.load(); }
  bool is_done() const { return done_.load(); }
  bool failed() const { return failed_.load(); }
  // The file has been read: a held load is ready to switch.
  bool is_ready() const { return ready_.load(); }
  bool held() const { return !released_.load(); }
  // Lets a held load switch at the end of the frame in which it is ready.
  void release() { released_ = true; }

 private:
  friend class SceneManager;
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> released_{true};
};

enum class LoadMode { SwitchWhenReady, Hold };

class SceneManager {
 public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  // Reads the build list ("assets/build_list.json"); logs and returns false on error.
  bool load_build_list(const std::filesystem::path& file);
  void set_build_list(std::vector<BuildEntry> entries) { build_list_ = std::move(entries); }
  const std::vector<BuildEntry>& build_list() const { return build_list_; }
  int index_of(std::string_view name) const;  // -1 when absent

  // Switches at the end of the current frame. Unknown scenes log an error; false.
  bool load(int index);
  bool load(std::string_view name);
  // Switches now, between frames (start-up, the console); asked during a frame it
  // switches at the frame's end. False (logged) when the scene is unknown or its file
  // cannot be read.
  bool load_now(int index);
  bool load_now(std::string_view name);
  // Loads a scene file that is not on the build list (tests, tools).
  bool load_file_now(const std::filesystem::path& file, std::string name = {}, int index = -1);
  // Reads and parses the file in the background; switches once done.
  std::shared_ptr<LoadOperation> load_async(int index, LoadMode mode = LoadMode::SwitchWhenReady);
  std::shared_ptr<LoadOperation> load_async(std::string_view name, LoadMode mode = LoadMode::SwitchWhenReady);

  // Opens a scene document for editing in place of the active scene, at once: built,
  // its objects active, only what `live_in_editor` allows alive (see Scene::set_editing).
  // Systems are not told of a load, so no physics world or navigation mesh is made.
  // False (logged) when the document is not a scene; the old scene then stays.
  bool edit_now(const JsonDocument& doc, const std::string& name, const std::filesystem::path& path, int index,
                Scene::EditorFilter live_in_editor);

  // The editor's play: while a stand-in is set, a switch to the scene `name` (or to its
  // build index, when it has one; at once, at the end of the frame or in the background,
  // as a restart does) builds it from `text`, the level as it is being edited, instead
  // of its file. A name not on the build list loads as a stand-in only.
  void set_stand_in(std::string name, std::string text, std::filesystem::path file, int index);
  void clear_stand_in() { stand_in_.reset(); }
  bool has_stand_in() const { return stand_in_.has_value(); }
  // Switches to the stand-in now (between frames).
  bool load_stand_in_now();

  Scene& active() { return *active_; }
  // An empty running scene (start-up before the first load, and tests).
  void reset_to_empty(std::string name = "Empty");

  // ---- driven by the engine ---------------------------------------------------------
  void end_of_frame();  // performs a requested or finished switch
  bool switch_pending() const { return pending_.has_value() || async_ != nullptr; }

 private:
  struct Pending {
    int index;
    bool stand_in = false;
  };
  struct StandIn {
    std::string name, text;
    std::filesystem::path file;
    int index = -1;
  };
  bool is_stand_in(int index) const { return stand_in_ && index >= 0 && stand_in_->index == index; }
  bool is_stand_in(std::string_view name) const { return stand_in_ && stand_in_->name == name; }
  std::shared_ptr<LoadOperation> load_stand_in_async(LoadMode mode);
  struct AsyncState;
  bool switch_to(int index, const std::string* preparsed_text);
  bool switch_to_file(const std::filesystem::path& file, const std::string& name, int index,
                      const std::string* preparsed_text);

  Engine& engine_;
  std::vector<BuildEntry> build_list_;
  std::unique_ptr<Scene> active_;
  std::optional<Pending> pending_;
  std::unique_ptr<AsyncState> async_;
  std::optional<StandIn> stand_in_;
};

}  // namespace engine
