/*
 * Builds the engine that the front-end tests run in and drives it frame by frame. The constructor
 * adds the systems and reads the build list, after which a test can load the boot scene or the
 * menu. The waiting helpers step frames up to a limit, and the look-up helpers find objects by
 * path in the current scene, answering with a fallback value when something is missing. The
 * navigation cache folder is shared by all tests of one run and removed at exit.
 */
#include "frontend_fixture.h"

#include <filesystem>
#include <map>
#include <random>

#include "app/game_app.h"
#include "engine/anim/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_system.h"

namespace frontend_test {

namespace {

// One navigation cache for the whole test program: the menu's mesh is built once.
const std::filesystem::path& nav_cache() {
  // Made on the first call and kept, so the random number is drawn once and each run of the
  // program gets its own folder name.
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ironcog-frontend-nav-" + std::to_string(std::random_device{}()));
  return folder;
}

struct RemoveCacheAtExit {
  // Calling nav_cache() here completes its static path before this object, so the path is
  // destroyed after it and the destructor can still use it.
  RemoveCacheAtExit() { nav_cache(); }
  ~RemoveCacheAtExit() {
    // With an error code a failed removal is ignored instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(nav_cache(), ec);
  }
} remove_cache_at_exit;

}  // namespace

FrontendTest::FrontendTest() {
  app::register_all_classes();
  engine::Screen::of(eng()).set_resolution(1280, 720, false);
  // The engine owns the system; input_ only points to it.
  input_ = eng().add_system(std::make_unique<engine::Input>());
  eng().add_system(std::make_unique<engine::PhysicsSystem>());
  eng().add_system(std::make_unique<engine::NavSystem>())->set_cache_folder(nav_cache());
  eng().add_system(std::make_unique<engine::UiSystem>());
  eng().add_system(std::make_unique<engine::AnimationSystem>());
  eng().add_system(std::make_unique<engine::RenderSystem>(eng()));
  eng().add_system(std::make_unique<engine::AudioSystem>(eng()));
  // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(eng().scenes().load_build_list(eng().assets().resolve("build_list.json")));
}

FrontendTest::~FrontendTest() = default;

frontend::StartMenu& FrontendTest::start_menu() {
  EXPECT_TRUE(eng().scenes().load_now(kMenuScene));
  frames(1);
  frontend::StartMenu* m = menu();
  // A reference cannot stand for a missing menu, so this throws, which gtest reports as a failure
  // of the test.
  if (!m) throw std::runtime_error("the main menu has no StartMenu on /Canvas");
  return *m;
}

void FrontendTest::boot() {
  ASSERT_TRUE(eng().scenes().load_now(kBootScene));
  // Reaching the limit ends the wait without a failure, so the caller checks which scene is
  // active.
  for (int i = 0; i < 300 && eng().scene().build_index() == kBootScene; ++i) frames(1);
}

void FrontendTest::wait_until_ready() {
  // The menu is looked up anew on each pass, so the wait also ends if the scene no longer has one.
  for (int i = 0; i < 120 && menu() && menu()->TStatus != "Off"; ++i) frames(1);
}

frontend::StartMenu* FrontendTest::menu() {
  engine::GameObject* canvas = at("/Canvas");
  return canvas ? canvas->get_component<frontend::StartMenu>() : nullptr;
}

engine::GameObject* FrontendTest::tile(int level) {
  return at("/Canvas/Levels/Scroll/Viewport/Content/LevelTile" + std::to_string(level));
}

bool FrontendTest::pressable(int level) {
  engine::GameObject* t = tile(level);
  auto* button = t ? t->get_component<engine::Button>() : nullptr;
  const engine::GameObject* badge = t ? t->find_child("Locked") : nullptr;
  // A tile without a button or a "Locked" badge counts as not pressable; the badge must exist and
  // be switched off.
  return button && button->interactable() && badge && !badge->active_self();
}

int FrontendTest::cogs_shown(int level) {
  engine::GameObject* t = tile(level);
  int n = 0;
  for (int i = 1; i <= 3; ++i)
    if (engine::GameObject* cog = t ? t->find_child("Cog " + std::to_string(i)) : nullptr; cog && cog->active_self()) ++n;
  return n;
}

bool FrontendTest::shown(const std::string& path) {
  engine::GameObject* o = at(path);
  return o && o->active_in_hierarchy();
}

std::string FrontendTest::text_of(const std::string& path) {
  engine::GameObject* o = at(path);
  auto* t = o ? o->get_component<engine::Text>() : nullptr;
  // The fallback names the path, so a failed comparison shows which object was missing.
  return t ? t->text() : "<no text at " + path + ">";
}

engine::Vec2 FrontendTest::anchored(const std::string& path) {
  engine::GameObject* o = at(path);
  auto* rect = o ? engine::RectTransform::of(*o) : nullptr;
  return rect ? rect->anchored_position() : engine::Vec2(-1e9f, -1e9f);
}

void FrontendTest::press(engine::Key key) {
  input_->press_key(key);
  frames(1);
}

std::string FrontendTest::dump_prefs() {
  std::map<std::string, std::string> sorted;
  for (const auto& [key, value] : prefs().all()) {
    // Integers stay bare and strings are quoted, so a stored 1 and a stored "1" give different
    // lines.
    if (const auto* i = std::get_if<std::int32_t>(&value)) sorted[key] = std::to_string(*i);
    else sorted[key] = "\"" + std::get<std::string>(value) + "\"";
  }
  std::string out;
  for (const auto& [key, value] : sorted) out += key + "=" + value + "\n";
  return out;
}

}  // namespace frontend_test
