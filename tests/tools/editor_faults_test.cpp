// The editor's faults, each mended: a corrupt scenery preset under F5, names of new
// levels, F7 then save, where a save may write, overwriting a shipped level, the
// temporary files of cut-short saves, the tools on a level laid out by hand, and fields
// set to nothing or to an inline description. Every test works on a copy of the assets.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/options.h"
#include "engine/prefs/preference_store.h"
#include "level/custom_levels.h"
#include "level/game_control.h"
#include "level/player.h"
#include "support/asset_copy.h"
#include "tools/editor_mode.h"
#include "tools/editor_window_fixture.h"
#include "tools/level_files.h"

namespace tools_test {
namespace {

using engine::Console;

// The copy comes first, so that the engine the fixtures make reads it.
class EditorFaultsTest : public testing_support::WithAssetCopy, public EditorWindowTest {
 public:
  // A new level as `--edit Test` makes it, with the game's rules for saving.
  void open_new_level(const std::string& name = "Test") {
    const auto custom = game::read_custom_levels(eng().assets().root());
    ASSERT_TRUE(session.open_document(game::new_level_document(name, 2, game::next_custom_level_number(custom)), name,
                                      eng().assets().resolve("scenes/" + name + ".json"), -1));
    setup().Reset();
    eng().scene().flush_destroyed();
    rules_for(name);
    start_view();
  }
  void rules_for(const std::string& name) {
    session.set_save_rules(game::level_save_rules(eng(), name, session.file()));
    session.on_saved = [this](const std::filesystem::path& file) {
      if (file == session.file()) game::record_saved_level(eng(), session.scene(), session.name(), file);
    };
  }
  void with_tools() {
    std::vector<engine::EditorView::Tool> tools;
    for (const auto& t : game::level_tool_menu(session.name(), session.scene()))
      tools.push_back({t.key, t.caption, t.command, t.unavailable});
    view->set_tools(tools);
  }
  Console::Outcome::Kind run(const std::string& line) { return console.execute(line, "test", 0).kind; }
  std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::filesystem::path& assets_root() { return eng().assets().root(); }
};

TEST_F(EditorFaultsTest, F5WithACorruptPresetLogsItAndRebuildsTheRest) {
  open_new_level();
  with_tools();
  ASSERT_EQ(run("place /Clone/Enemy \"Enemy 1\" Enemy_Tanks 50 0 50"), Console::Outcome::Ok);
  ASSERT_EQ(run("op \"_Game Setup\" Setup.saveIt true"), Console::Outcome::Ok);
  std::filesystem::create_directories(assets_root() / "templates/saved");
  std::ofstream(assets_root() / "templates/saved/Test-scenery.json") << "{\"name\": \"LevelDesign\", \"children\": [";
  key(engine::Key::F5);
  EXPECT_TRUE(log.has_info_containing("Level Design preset has become corrupted, sorry!"));
  EXPECT_TRUE(log.has_error_containing("templates/saved/Test-scenery.json"));
  // The rest of the level is rebuilt from the capture, and the controller is linked.
  EXPECT_NE(find("/Enemy_Tanks/Enemy 0"), nullptr);
  EXPECT_EQ(find("/Enemy_Tanks/Enemy 1"), nullptr);
  EXPECT_NE(view->status().find("scenery preset cannot be read"), std::string::npos) << view->status();
  EXPECT_EQ(setup_object()->get_component<game::GameControl>()->level_code, "21");
}

TEST_F(EditorFaultsTest, NewLevelNamesThatWouldMisbehaveAreRefused) {
  open_new_level();
  for (const char* bad : {"  ", " Level", "Level ", "--headless", "1-hills", "STARTMENU", "a/b", "../up", "x.y"})
    EXPECT_NE(game::new_level_name_problem(eng(), bad), "") << '"' << bad << '"';
  EXPECT_EQ(game::new_level_name_problem(eng(), "My Level 2"), "");
  std::string error;
  EXPECT_FALSE(game::resolve_edit_target(eng(), "1-hills", error));
  EXPECT_NE(error.find("letter case"), std::string::npos) << error;
  // The command line refuses an empty word and an option where a scene was meant.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--edit", ""}, std::vector<std::string>{"--edit", "--headless", "--exec", "x"}}) {
    std::string why;
    EXPECT_FALSE(app::parse_options(args, why));
    EXPECT_NE(why.find("--edit needs"), std::string::npos) << why;
  }
}

TEST_F(EditorFaultsTest, RevertThenSaveGivesALevelThatPlays) {
  open_new_level();
  with_tools();
  key(engine::Key::F2);  // capture, and keep "_Game Setup" as a template
  key(engine::Key::F7);  // revert from it
  ASSERT_EQ(view->status().rfind("×", 0), std::string::npos) << view->status();
  EXPECT_FALSE(find("/Clone")->active_self());
  auto* gc = setup_object()->get_component<game::GameControl>();
  EXPECT_TRUE(gc->Player);
  std::string message;
  ASSERT_EQ(session.save(false, message), engine::SaveOutcome::Saved) << message;
  // Played as the game loads it: the player's tank starts.
  ASSERT_TRUE(eng().scenes().load_file_now(session.file(), "Test", -1));
  eng().run_for(4);
  engine::GameObject* player = find("/Player");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->get_component<game::Player>()->Active);
}

TEST_F(EditorFaultsTest, SavesStayInTheAssetFolderUnlessExported) {
  open_new_level();
  testing_support::TempDir outside;
  const std::string far = (outside.path() / "far.json").string();
  struct Refused {
    std::string line, why;
  };
  for (const Refused& r : std::vector<Refused>{{"save " + far, "export"},
                                               {"save ../escaped.json", "leads out"},
                                               {"save nodir/x.json", "no folder nodir"},
                                               {"save scenes/x.txt", ".json"}}) {
    const auto outcome = console.execute(r.line, "test", 0);
    EXPECT_EQ(outcome.kind, Console::Outcome::Bad) << r.line;
    EXPECT_NE(outcome.message.find(r.why), std::string::npos) << outcome.message;
  }
  EXPECT_FALSE(std::filesystem::exists(far));
  EXPECT_FALSE(std::filesystem::exists(assets_root() / "nodir"));
  EXPECT_FALSE(std::filesystem::exists(assets_root().parent_path() / "escaped.json"));
  // A copy below the assets is fine, and export writes anywhere without joining any list.
  EXPECT_EQ(run("save scenes/Copy.json"), Console::Outcome::Ok);
  EXPECT_TRUE(std::filesystem::exists(assets_root() / "scenes/Copy.json"));
  EXPECT_EQ(run("export " + far), Console::Outcome::Ok);
  EXPECT_TRUE(std::filesystem::exists(far));
  EXPECT_LT(eng().scenes().index_of("Test"), 0);
}

TEST_F(EditorFaultsTest, ANewLevelJoinsTheListsOnceAndKeepsToGroupTwo) {
  open_new_level();
  EXPECT_EQ(run("save"), Console::Outcome::Ok);
  EXPECT_GE(eng().scenes().index_of("Test"), 0);
  auto custom = game::read_custom_levels(assets_root());
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(custom[0].number, 1);
  EXPECT_EQ(custom[0].scene, "Test");
  // Records under group 1 would mix with the campaign's: refused, nothing written.
  const std::string saved = read(session.file());
  ASSERT_EQ(run("set \"_Game Setup\" GameControl.group_number 1"), Console::Outcome::Ok);
  const auto outcome = console.execute("save", "test", 0);
  EXPECT_EQ(outcome.kind, Console::Outcome::Bad);
  EXPECT_NE(outcome.message.find("group 2"), std::string::npos) << outcome.message;
  EXPECT_EQ(read(session.file()), saved);
  ASSERT_EQ(run("undo"), Console::Outcome::Ok);
  // A new title follows the level to its tile.
  ASSERT_EQ(run("set \"_Game Setup\" GameControl.level_name \"Long Way\""), Console::Outcome::Ok);
  EXPECT_EQ(run("save"), Console::Outcome::Ok);
  custom = game::read_custom_levels(assets_root());
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(custom[0].title, "Long Way");
  EXPECT_EQ(eng().scenes().build_list().back().name, "Test");
}

TEST_F(EditorFaultsTest, OverwritingAShippedLevelAsksFirst) {
  open_hills();
  rules_for("1-Hills");
  start_view();
  const std::filesystem::path file = session.file();
  const std::string before = read(file);
  ASSERT_EQ(run("move Player 40 0 40"), Console::Outcome::Ok);
  const auto refused = console.execute("save", "test", 0);
  EXPECT_EQ(refused.kind, Console::Outcome::Bad);
  EXPECT_NE(refused.message.find("save --force"), std::string::npos) << refused.message;
  EXPECT_EQ(read(file), before);
  // In the window, Ctrl+S asks; Cancel keeps the file, Overwrite writes it.
  key(engine::Key::S, true);
  ASSERT_NE(view->question(), "");
  ASSERT_TRUE(click_at("Cancel"));
  EXPECT_EQ(view->question(), "");
  EXPECT_EQ(read(file), before);
  key(engine::Key::S, true);
  ASSERT_TRUE(click_at("Overwrite"));
  EXPECT_NE(read(file), before);
  EXPECT_FALSE(session.dirty());
  EXPECT_EQ(run("save --force"), Console::Outcome::Ok);
  // A copy beside it is no custom level: no rule of theirs holds it back, and no list takes it.
  EXPECT_EQ(run("save scenes/Hills-copy.json"), Console::Outcome::Ok);
  EXPECT_TRUE(game::read_custom_levels(assets_root()).empty());
}

TEST_F(EditorFaultsTest, TheTemporaryFilesOfCutShortSavesGoAtStart) {
  // A process that is gone, and one that still runs (the first process of the system).
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const auto stale = assets_root() / "scenes" / (".1-Hills.json.saving-" + std::to_string(child));
  const auto live = assets_root() / "scenes" / ".2-Valley.json.saving-1";
  const auto other = assets_root() / "scenes" / ".notes.saving-soon";
  for (const auto& f : {stale, live, other}) std::ofstream(f) << "{";
  game::remove_stale_saves(eng());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(log.has_info_containing("left by a save that never finished"));
}

TEST_F(EditorFaultsTest, ALevelLaidOutByHandOffersOnlyTheCheck) {
  open_hills();
  start_view();
  with_tools();
  key(engine::Key::F1);
  EXPECT_NE(view->status().find("laid out by hand"), std::string::npos) << view->status();
  EXPECT_FALSE(log.has_error_containing("has no component"));
  EXPECT_NE(find("/Enemies"), nullptr);  // nothing was wiped
  key(engine::Key::F10);
  EXPECT_NE(view->status().find("The level tools would not find: Clone"), std::string::npos) << view->status();
  EXPECT_NE(view->status().find("Enemy_Tanks"), std::string::npos);
}

TEST_F(EditorFaultsTest, AReferenceClearsAndTheTerrainTakesADescription) {
  open_new_level();
  auto* gc = setup_object()->get_component<game::GameControl>();
  ASSERT_TRUE(gc->Player);
  EXPECT_EQ(run("set \"_Game Setup\" GameControl.Player null"), Console::Outcome::Ok);
  EXPECT_FALSE(gc->Player);
  EXPECT_EQ(run("set \"_Game Setup\" Setup.STerrain \"{\\\"resolution\\\": 9, \\\"size\\\": [50, 4, 50]}\""),
            Console::Outcome::Ok);
  EXPECT_EQ(setup().STerrain->size(), engine::Vec3(50, 4, 50));
  EXPECT_EQ(run("rename Player Tank"), Console::Outcome::Ok);
  EXPECT_EQ(run("switch Tank off"), Console::Outcome::Ok);
  EXPECT_FALSE(find("/Tank")->active_self());
  EXPECT_EQ(session.history().size(), 4u);
}

}  // namespace
}  // namespace tools_test
