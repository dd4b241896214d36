/*
 * Runs the in-level screens as a small state machine held in UIStatus, whose value decides what
 * the menu methods do. on_start binds the scene objects, loads the settings sliders and copies
 * handles from the level controller; later methods work through those handles. Settings,
 * restarting and quitting are passed on to the controller, while the slide between pause pages is
 * a routine over the shared MS record. Scene changes go through the inherited transition helpers.
 */
#include "hud/ui.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/math/rounding.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "foundation/prefs/keys.h"
#include "level/player.h"
#include "level/tank_sounds.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec2;
using engine::Vec3;

namespace {

// Skips a null handle, so callers can switch screens without checking that the scene has them.
void show(const Handle<GameObject>& o, bool shown) {
  if (o) o->set_active(shown);
}

void set_text(const Handle<engine::Text>& t, const std::string& text) {
  if (t) t->set_text(text);
}

// Pads only a one-character number: 7 gives "07", while 12 and 123 come back as they are.
std::string two_digits(int v) {
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

}  // namespace

std::string format_match_clock(int minutes, int seconds) { return two_digits(minutes) + ":" + two_digits(seconds); }

// ---- binding -------------------------------------------------------------------------

void UI::bind() {
  GameObject& root = game_object();
  auto child = [&](GameObject* base, const char* path) -> GameObject* {
    // A missing parent returns null without a message, so a lost "Pause_Menu" is logged once and
    // not again for each object below it.
    if (!base) return nullptr;
    GameObject* found = base->find_child(path);
    if (!found) engine::log_error("UI: no object \"" + base->name() + "/" + path + "\"");
    return found;
  };
  auto text = [&](GameObject* base, const char* path) -> engine::Text* {
    GameObject* o = child(base, path);
    return o ? o->get_component<engine::Text>() : nullptr;
  };
  auto slider = [&](GameObject* base, const char* path) -> engine::Slider* {
    GameObject* o = child(base, path);
    return o ? o->get_component<engine::Slider>() : nullptr;
  };

  GameUI = child(&root, "GameUI");
  FinishScreen = child(&root, "Finish_Screen");
  PauseMenu = child(&root, "Pause_Menu");
  // Menu and Settings both sit under "Move", so moving that one holder slides the two pages
  // together.
  PauseMenuMenu = child(PauseMenu.get(), "Move/Menu");
  LoadingScreen = child(&root, "Loading");
  SettingsMenu = child(PauseMenu.get(), "Move/Settings");
  IntroScreen = child(&root, "Intro");
  SensitivityBar = slider(SettingsMenu.get(), "Sensitivity");
  QualityBar = slider(SettingsMenu.get(), "Quality");
  VolumeBar = slider(SettingsMenu.get(), "Volume");
  GameObject* bar = child(GameUI.get(), "Bar");
  BCog1 = child(bar, "CogH1/UICog");
  BCog2 = child(bar, "CogH2/UICog");
  BCog3 = child(bar, "CogH3/UICog");
  tank1 = child(bar, "Life 1/LifeTank");
  tank2 = child(bar, "Life 2/LifeTank");
  tank3 = child(bar, "Life 3/LifeTank");
  BoltsField = text(bar, "Bolts/Bolts Display");
  EnemyTanks = slider(bar, "TanksLeft");
  EnemyTanksText = text(bar, "TanksLeft/Text");
  GameObject* finish = FinishScreen.get();
  FTanks = text(finish, "Tanks/Text");
  FTime = text(finish, "Time/Text");
  FPoints = text(finish, "Points/Text");
  FBTime = text(finish, "BestTime");
  FBPoints = text(finish, "HighScore");
  FSliderPoints = slider(finish, "Points");
  FSliderTime = slider(finish, "Time");
  FSliderTanks = slider(finish, "Tanks");
  FCog1 = child(finish, "CogH1");
  FCog2 = child(finish, "CogH2");
  FCog3 = child(finish, "CogH3");
  MoveHolder = child(PauseMenu.get(), "Move");
  IntroCode = text(IntroScreen.get(), "Code");
  if (GameObject* t = child(&root, "Transition")) Transition = t->get_component<engine::Image>();
  LoadingSlider = slider(LoadingScreen.get(), "Progress");
  // This overlay hangs under GameUI and disappears with it, whereas Death_Screen hangs under the
  // root and can stay up when the HUD is hidden.
  DeathScreen = child(GameUI.get(), "Death panel");
  DeathPanel = child(&root, "Death_Screen");
  DeathPoints = text(DeathPanel.get(), "PD");
}

void UI::on_start() {
  IsIntro = true;
  UIStatus = "Intro";
  GameControl = engine().scene().find("_Game Setup");
  if (!GameControl) engine::log_error("UI: no object \"_Game Setup\"");
  // Must come before the slider lines, which pass over any handle that is not set yet.
  bind();
  auto& store = engine().prefs();
  if (SensitivityBar) SensitivityBar->set_value(float(store.get_int(keys::Sensitivity)));
  if (VolumeBar) VolumeBar->set_value(float(store.get_int(keys::Volume)));
  if (QualityBar) QualityBar->set_value(float(store.get_int(keys::Quality)));
  GC = GameControl ? GameControl->get_component<game::GameControl>() : nullptr;
  // Needs GC, without which it returns at once, and sliders already filled from the store; run
  // earlier, it would hand the controller values the player had not chosen.
  save_settings(true);
  if (GC) {
    CN = GC->CN;
    MainCamera = GC->TheCamera;
    Canvas = GC->Canvas;
    Multiplayer = GC->M;
  }
  if (Multiplayer) {
    GameObject* bar = GameUI ? GameUI->find_child("Bar") : nullptr;
    auto text_at = [&](const char* path) -> engine::Text* {
      GameObject* o = bar ? bar->find_child(path) : nullptr;
      if (!o) engine::log_error(std::string("UI: no object \"GameUI/Bar/") + path + "\"");
      return o ? o->get_component<engine::Text>() : nullptr;
    };
    MTime = text_at("Time");
    if (MTime) MTime->best_fit = true;
    MPlayers = text_at("Players/Text");
    Connection = text_at("Connection");
    set_text(MTime, "00:00");
    set_text(MPlayers, "-");
    set_text(Connection, "Connecting...");
    // A match has neither lives nor cogs: their places in the bar stay empty.
    for (const char* slot : {"Life 1", "Life 2", "Life 3", "CogH1", "CogH2", "CogH3"})
      if (GameObject* o = bar ? bar->find_child(slot) : nullptr) o->set_active(false);
    if (MTime) MTime->game_object().set_active(true);
    // The label was found at "Players/Text", so its parent is the "Players" group, which has to be
    // active for the label to show.
    if (MPlayers && MPlayers->game_object().parent()) MPlayers->game_object().parent()->set_active(true);
    if (Connection) Connection->game_object().set_active(true);
    if (PauseMenuMenu)
      if (GameObject* restart = PauseMenuMenu->find_child("Restart")) restart->set_active(false);
    if (Canvas) {
      MultiplayerEndPanel = Canvas->find_child("MultiplayerEnd");
      LeaderboardContent = Canvas->find_child("MultiplayerEnd/Leaderboard/Viewport/Content");
      MatchCountdown = Canvas->find_child("MultiplayerEnd/MatchCountdown");
      if (MatchCountdown) MatchCountdownText = MatchCountdown->get_component<engine::Text>();
    }
  }
  opening_fade();
}

// ---- the screen-size watch and the page slide -----------------------------------------

float UI::canvas_height() const {
  // Looked up by name and not taken from the Canvas field, which on_start fills only when there is
  // a GC. Without a RectTransform the screen height stands in.
  GameObject* canvas = engine().scene().find("Canvas");
  auto* rt = canvas ? canvas->get_component<engine::RectTransform>() : nullptr;
  return rt ? rt->rect().height : float(engine::Screen::of(engine()).height());
}

// Gives the offset of the holder, not of the page: page 1 lifts the holder by h, which brings up
// the settings page parked at -h. With h = 1080 that page ends at 1080 - 1080 = 0. Numbers other
// than 1 and 2 give the origin.
Vec2 UI::page_position(int page) const {
  const float h = canvas_height();
  if (page == 1) return {0, h};
  if (page == 2) return {0, -h};
  return {0, 0};
}

void UI::watch_screen_size() {
  if (!MainCamera) return;
  // The corners are compared in the world, but the tank's camera moves every frame: only a
  // new screen size is worth comparing for.
  const engine::Screen& screen = engine::Screen::of(engine());
  // The watched size starts at -1 by -1, so the first frame with a camera gets past this test.
  if (screen.width() == watched_width_ && screen.height() == watched_height_) return;
  watched_width_ = screen.width();
  watched_height_ = screen.height();
  const float w = float(watched_width_), h = float(watched_height_);
  UpdatedVectorBottomLeft = MainCamera->screen_to_world_point(Vec3(0, 0, 30));
  UpdatedVectorTopRight = MainCamera->screen_to_world_point(Vec3(w, h, 30));
  if (UpdatedVectorBottomLeft == initialVectorBottomLeft && UpdatedVectorTopRight == initialVectorTopRight) return;
  initialVectorBottomLeft = UpdatedVectorBottomLeft;
  initialVectorTopRight = UpdatedVectorTopRight;
  const float height = canvas_height();
  if (SettingsMenu) {
    // Keeps the page one canvas height below the menu, matching the offset page_position gives the
    // holder; if the two differed, the slide would end beside the page.
    SettingsMenu->transform().set_local_position(Vec3(0, -height, 0));
    if (auto* rt = SettingsMenu->get_component<engine::RectTransform>()) rt->set_anchored_position(Vec2(0, -height));
  }
  // A running slide is left alone, as it recomputes both ends at each step and picks up the new
  // height itself. Otherwise Update asks the routine for a single jump.
  if (!MS.IsBusy) {
    MS.Update = true;
    start_routine(UpdateMove());
  }
}

void UI::on_frame() { watch_screen_size(); }

// Either jumps to the end page or slides there. In a slide, done runs 0, 3, 6 up to 99, which
// makes 34 positions with 33 waits of 0.017 s between them, about 0.56 s in all.
engine::Routine UI::UpdateMove() {
  for (;;) {
    if (!MS.Update) MS.IsBusy = true;
    const Vec2 s = page_position(MS.start);
    const Vec2 e = page_position(MS.end);
    auto* holder = MoveHolder ? MoveHolder->get_component<engine::RectTransform>() : nullptr;
    if (MS.Update) {
      if (holder) holder->set_anchored_position(e);
      // The jump clears its own flag, or the next slide would jump too.
      MS.Update = false;
      co_return;
    }
    // The curve is read at done / 80: it gets 1 at done = 80 and 99 / 80 = 1.2375 at the last
    // step, so its shape beyond 1 affects the end of the slide.
    if (holder) holder->set_anchored_position(s + (e - s) * UI_Speed.evaluate(MS.done / 80.0f));
    MS.done += 3;
    if (MS.done <= 99) {
      // Pausing may have set the time scale to 0; a wait on game time would leave the slide
      // standing still.
      co_await WaitForRealTime(0.017f);
      continue;
    }
    MS.done = 100;
    // Makes this page the origin of the next slide: MenuOpen and SettingsOpen set only end and
    // done and rely on this.
    MS.start = MS.end;
    // The end page as it is now: a screen-size change during the slide lands on the new size.
    const Vec2 end_now = page_position(MS.end);
    if (holder) holder->set_anchored_position(end_now);
    MS.SavedEndPos = end_now;
    MS.IsBusy = false;
    co_return;
  }
}

// ---- pausing and the pause menu --------------------------------------------------------

void UI::pause() {
  // In a match the clock runs on, so pausing there comes down to blocking this player's input and
  // hiding CN.
  if (!Multiplayer) engine().clock().set_time_scale(0);
  if (GC && GC->playerScript) GC->playerScript->InputEnabled = false;
  show(CN, false);
}

// Hands the slider values to the controller, with 0 for a slider that was not found. apply is true
// at the start and when the menu closes, false when leaving the settings page or loading a scene.
void UI::save_settings(bool apply) {
  if (!GC) return;
  GC->ApplySettings(SensitivityBar ? SensitivityBar->value() : 0, VolumeBar ? VolumeBar->value() : 0,
                    QualityBar ? QualityBar->value() : 0, apply);
}

void UI::MenuOpen() {
  if (UIStatus == "Game" || UIStatus == "Intro") {
    pause();
    show(GameUI, false);
    show(PauseMenu, true);
    show(PauseMenuMenu, true);
  } else if (UIStatus == "Settings") {
    save_settings(false);
    pause();
    show(PauseMenu, true);
    show(PauseMenuMenu, true);
    // start is not set here: it holds page 1 once the slide that opened the settings has finished.
    MS.end = 0;
    MS.done = 0;
    start_routine(UpdateMove());
  } else if (UIStatus == "Menu" || UIStatus == "End") {
    // In the End state MenuClose returns at once, and the return below keeps that state from being
    // overwritten with "Menu".
    MenuClose();
    return;
  }
  UIStatus = "Menu";
}

void UI::MenuClose() {
  // Without this test a call in the End state would turn input back on and bring the HUD up beside
  // the final screen.
  if (UIStatus != "Menu") return;
  save_settings(true);
  engine().clock().set_time_scale(1);
  if (GC && GC->playerScript) GC->playerScript->InputEnabled = true;
  show(PauseMenu, false);
  show(PauseMenuMenu, false);
  // The menu can be opened over the briefing, and closing it there must leave the HUD hidden until
  // BeginGame.
  if (IsIntro) {
    UIStatus = "Intro";
  } else {
    show(CN, true);
    show(GameUI, true);
    UIStatus = "Game";
  }
}

void UI::SettingsOpen() {
  if (UIStatus == "Game" || UIStatus == "Menu") {
    pause();
    show(GameUI, false);
    show(PauseMenu, true);
    show(SettingsMenu, true);
    MS.end = 1;
    MS.done = 0;
    start_routine(UpdateMove());
  }
  UIStatus = "Settings";
}

void UI::Shoot() {
  if (GC && GC->Player && GC->Player->active_in_hierarchy() && GC->playerScript) GC->playerScript->Shoot();
}

// ---- transitions -------------------------------------------------------------------------

void UI::Restart() {
  // While transition_step returns false the method leaves without acting; once it returns true the
  // load is requested and transition_finish ends the step. The other transition methods below
  // follow the same pattern.
  if (!transition_step("Restart")) return;
  if (GC) GC->LoadLevel(game_object().scene()->name());
  transition_finish();
}

void UI::NextLevel() {
  if (!transition_step("NextLevel")) return;
  if (GC) GC->LoadLevel("Next");
  transition_finish();
}

void UI::Quit() {
  if (!transition_step("Quit")) return;
  if (Multiplayer) {
    show(LoadingScreen, true);
    // The networked half is told of the departure before the controller is asked to quit.
    if (PM) PM->call("IDisconnected");
    if (GC) GC->QuitGame();
  } else if (GC) {
    GC->LoadLevel("StartMenu");
  }
  transition_finish();
}

void UI::CloseLoad() {
  if (!transition_step("CloseLoad")) return;
  IsIntro = true;
  UIStatus = "Intro";
  show(IntroScreen, true);
  show(LoadingScreen, false);
  transition_finish();
}

void UI::BeginGame() {
  if (!transition_step("BeginGame", 2.0f)) return;
  IsIntro = false;
  UIStatus = "Game";
  show(GameUI, true);
  show(LoadingScreen, false);
  show(IntroScreen, false);
  if (GC) GC->StartGame();
  transition_finish();
}

void UI::Loading(engine::Value Sc, bool IsIndex) {
  if (LoadingSlider) LoadingSlider->set_value(0);
  save_settings(false);
  show(CN, false);
  // A load started from the pause menu finds the time scale at 0, so it is put back to normal
  // here.
  engine().clock().set_time_scale(1);
  if (GC && GC->playerScript) GC->playerScript->InputEnabled = true;
  show(GameUI, false);
  show(PauseMenu, false);
  show(PauseMenuMenu, false);
  show(SettingsMenu, false);
  UIStatus = "Over";
  show(LoadingScreen, true);
  start_routine(ProgressUpdate(std::move(Sc), IsIndex));
}

engine::Routine UI::ProgressUpdate(engine::Value Sc, bool IsIndex) { co_await progress_on_real_time(std::move(Sc), IsIndex); }

// ---- the HUD ---------------------------------------------------------------------------

void UI::UIUpdate(int /*points*/, int lives, int cogs, int Tankskilled, int TotalTanks, int /*health*/) {
  if (GC) set_text(BoltsField, std::to_string(GC->Bolts));
  if (Multiplayer) {
    // A local player missing from the status's list waits for the next update.
    if (!update_match_bar()) return;
  } else {
    if (EnemyTanks) {
      EnemyTanks->set_max_value(float(TotalTanks));
      EnemyTanks->set_value(float(Tankskilled));
    }
    set_text(EnemyTanksText, "Killed: " + std::to_string(Tankskilled) + "/" + std::to_string(TotalTanks));
  }
  // Icons fill in order: 2 lives show tank1 and tank2, and more than 3 still shows three. In a
  // match on_start has switched their parents off, so none appears.
  show(tank1, lives >= 1);
  show(tank2, lives >= 2);
  show(tank3, lives >= 3);
  // Only the cog equal to the count animates: 2 plays BCog2 alone, while 0 or more than 3 plays
  // none. Another update with the same count plays it again.
  const Handle<GameObject>* cog = cogs == 1 ? &BCog1 : cogs == 2 ? &BCog2 : cogs == 3 ? &BCog3 : nullptr;
  if (cog && *cog)
    if (auto* animator = (*cog)->get_component<engine::Animator>()) animator->play("UICogGet");
}

// Refreshes the bolt count alone, without the cog animation a full UIUpdate can start.
void UI::NewBolts() {
  if (GC) set_text(BoltsField, std::to_string(GC->Bolts));
}

void UI::set_death_hint(bool respawning) {
  GameObject* hint = DeathScreen ? DeathScreen->find_child("Hint") : nullptr;
  auto* text = hint ? hint->get_component<engine::Text>() : nullptr;
  if (text) text->set_text(respawning ? "Respawning..." : "No lives left");
}

void UI::Death(int points) {
  set_text(DeathPoints, "Points: " + std::to_string(points));
  // The game-over panel stands alone: the HUD and the death overlay go.
  show(GameUI, false);
  show(DeathPanel, true);
  // In this state MenuOpen and MenuClose leave the screens alone, so the panel stays in front.
  UIStatus = "End";
  play_jingle(GameOverSound);
}

// Silences the level music first, so that the jingle is not mixed with it. The music stops even
// when no clip is set or this object has no AudioSource.
void UI::play_jingle(const engine::AudioClipRef& clip) {
  if (engine::GameObject* music = Music.get())
    if (auto* m = music->get_component<LevelMusic>()) m->Stop();
  if (auto* source = game_object().get_component<engine::AudioSource>(); source && clip) source->play_one_shot(clip, 1.0f);
}

void UI::Finish(int points, int lives, int cogs, float time, int tanksKilled, int totalTanks) {
  UIStatus = "End";
  show(GameUI, false);
  play_jingle(FinishSound);
  // Points and lives may have been set by a script; stored totals by anything: all saturate.
  int final_points = engine::saturating_add(points, engine::saturating_mul(50, lives));
  // Each second under 200 is worth half a point, rounded half to even, on top of 50 per life. With
  // 300 points, 2 lives and 63 s: 300 + 100 + 68 (from 68.5) = 468. From 200 s on there is no
  // bonus, and no penalty either.
  if (time < 200) final_points = engine::saturating_add(final_points, engine::round_half_even((200.0 - double(time)) * 0.5));
  auto& store = engine().prefs();
  const std::string code = GC ? GC->level_code : std::string();
  const std::string points_key = keys::level_points(code);
  if (store.get_int(points_key) < final_points) store.set_int(points_key, final_points);
  store.save();
  // Each call adds to the running totals, so calling Finish twice for one level would bank its
  // points and bolts twice.
  store.set_int(keys::Points, engine::saturating_add(store.get_int(keys::Points), final_points));
  if (GC) store.set_int(keys::Bolts, engine::saturating_add(store.get_int(keys::Bolts), GC->Bolts));
  const int seconds = engine::round_half_even(time);
  set_text(FPoints, "Points: " + std::to_string(final_points));
  set_text(FTime, "Time: " + std::to_string(seconds) + " Seconds");

  // Read again after the write above, so a new record equals final_points. A score that only ties
  // the old record takes the first branch too.
  const int best_points = store.get_int(points_key);
  if (best_points == final_points) {
    set_text(FBPoints, "New Highscore!");
    if (FSliderPoints) FSliderPoints->set_value(FSliderPoints->max_value());
  } else {
    set_text(FBPoints, "Highscore: " + std::to_string(best_points));
    if (FSliderPoints) {
      FSliderPoints->set_max_value(float(best_points));
      FSliderPoints->set_value(float(final_points));
    }
  }
  // The time is read but not written in this method, so a new best must already be in the store
  // for the two to match. They are compared in whole seconds, 62.5 having been rounded to 62.
  const int best_time = store.get_int(keys::level_time(code));
  if (best_time == seconds) {
    set_text(FBTime, "New Best Time!");
    if (FSliderTime) FSliderTime->set_value(FSliderTime->max_value());
  } else {
    set_text(FBTime, "Best Time: " + std::to_string(best_time) + " Seconds");
    if (FSliderTime) {
      // A faster run fills more of the bar, so both numbers are taken from 200: a best of 40 s and
      // a run of 60 s give a maximum of 160 and a value of 140.
      FSliderTime->set_max_value(float(200.0 - double(best_time)));
      FSliderTime->set_value(200 - time);
    }
  }
  if (FSliderTanks) {
    FSliderTanks->set_max_value(float(totalTanks));
    FSliderTanks->set_value(float(tanksKilled));
  }
  set_text(FTanks, "Killed: " + std::to_string(tanksKilled) + "/" + std::to_string(totalTanks));
  show(FCog1, cogs > 0);
  show(FCog2, cogs > 1);
  show(FCog3, cogs > 2);
  // After the campaign's last level the finish screen offers the menu instead of a next level.
  if (GC && !GC->has_next_level() && FinishScreen)
    if (GameObject* next = FinishScreen->find_child("Next/Text"))
      if (auto* label = next->get_component<engine::Text>()) label->set_text("Main Menu");
  show(FinishScreen, true);
}

engine::Routine UI::TypeLetters(int Enemys) {
  const std::string first = ">>> " + (GC ? GC->level_name : std::string());
  const std::string second = Multiplayer ? ">>> ? Players Players" : ">>> " + std::to_string(Enemys) + " Targets";
  // The lambda is itself a coroutine that uses line and its captured this across waits. The
  // strings and the closure live in the outer routine, which awaits each call to its end, so they
  // outlast it.
  auto type = [this](const std::string& line) -> engine::Routine {
    for (size_t i = 0; i < line.size();) {
      // One character at a time, whole UTF-8 sequences.
      size_t n = 1;
      // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. Appending
      // part of a sequence would leave invalid text in the label until the next step.
      const unsigned char lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0) n = 4;
      else if (lead >= 0xE0) n = 3;
      else if (lead >= 0xC0) n = 2;
      if (IntroCode) IntroCode->set_text(IntroCode->text() + line.substr(i, n));
      i += n;
      co_await engine::wait_seconds(0.1);
    }
  };
  co_await type(first);
  co_await engine::wait_seconds(1);
  if (IntroCode) IntroCode->set_text(IntroCode->text() + "\n");
  co_await type(second);
}

void UI::describe(engine::ClassBuilder<UI>& c) {
  describe_transition(c);
  // The op names of the transition methods equal the strings they pass to transition_step, so a
  // rename has to change both places.
  c.field("GameControl", &UI::GameControl)
      .field("GC", &UI::GC)
      .field("GameUI", &UI::GameUI)
      .field("FinishScreen", &UI::FinishScreen)
      .field("PauseMenu", &UI::PauseMenu)
      .field("PauseMenuMenu", &UI::PauseMenuMenu)
      .field("LoadingScreen", &UI::LoadingScreen)
      .field("SettingsMenu", &UI::SettingsMenu)
      .field("IntroScreen", &UI::IntroScreen)
      .field("MainCamera", &UI::MainCamera)
      .field("SensitivityBar", &UI::SensitivityBar)
      .field("QualityBar", &UI::QualityBar)
      .field("VolumeBar", &UI::VolumeBar)
      .field("BCog1", &UI::BCog1)
      .field("BCog2", &UI::BCog2)
      .field("BCog3", &UI::BCog3)
      .field("tank1", &UI::tank1)
      .field("tank2", &UI::tank2)
      .field("tank3", &UI::tank3)
      .field("BoltsField", &UI::BoltsField)
      .field("EnemyTanks", &UI::EnemyTanks)
      .field("EnemyTanksText", &UI::EnemyTanksText)
      .field("HealthBar", &UI::HealthBar)
      .field("MTime", &UI::MTime)
      .field("MPlayers", &UI::MPlayers)
      .field("Connection", &UI::Connection)
      .field("FTanks", &UI::FTanks)
      .field("FTime", &UI::FTime)
      .field("FPoints", &UI::FPoints)
      .field("FBTime", &UI::FBTime)
      .field("FBPoints", &UI::FBPoints)
      .field("FSliderPoints", &UI::FSliderPoints)
      .field("FSliderTime", &UI::FSliderTime)
      .field("FSliderTanks", &UI::FSliderTanks)
      .field("FCog1", &UI::FCog1)
      .field("FCog2", &UI::FCog2)
      .field("FCog3", &UI::FCog3)
      .field("MoveHolder", &UI::MoveHolder)
      .field("IntroCode", &UI::IntroCode)
      .field("CN", &UI::CN)
      .field("DeathScreen", &UI::DeathScreen)
      .field("DeathPanel", &UI::DeathPanel)
      .field("DeathPoints", &UI::DeathPoints)
      .field("Canvas", &UI::Canvas)
      .field("MultiplayerEndPanel", &UI::MultiplayerEndPanel)
      .field("LeaderboardContent", &UI::LeaderboardContent)
      .field("MatchCountdown", &UI::MatchCountdown)
      .field("MatchCountdownText", &UI::MatchCountdownText)
      .field("NextLevelPanel", &UI::NextLevelPanel)
      .field("MServerEnd", &UI::MServerEnd)
      .field("PM", &UI::PM)
      .field("Platencies", &UI::Platencies)
      .field("Pnames", &UI::Pnames)
      .field("TimeM", &UI::TimeM)
      .field("TimeS", &UI::TimeS)
      .field("MaxPlayers", &UI::MaxPlayers)
      .field("TotalPlayers", &UI::TotalPlayers)
      .field("UIStatus", &UI::UIStatus)
      .field("IsIntro", &UI::IsIntro)
      .field("Multiplayer", &UI::Multiplayer)
      .field("UI_Speed", &UI::UI_Speed)
      .field("initialVectorBottomLeft", &UI::initialVectorBottomLeft)
      .field("initialVectorTopRight", &UI::initialVectorTopRight)
      .field("UpdatedVectorBottomLeft", &UI::UpdatedVectorBottomLeft)
      .field("UpdatedVectorTopRight", &UI::UpdatedVectorTopRight)
      .field("FinishSound", &UI::FinishSound)
      .field("GameOverSound", &UI::GameOverSound)
      .field("Music", &UI::Music)
      .op("MenuOpen", &UI::MenuOpen)
      .op("MenuClose", &UI::MenuClose)
      .op("SettingsOpen", &UI::SettingsOpen)
      .op("Shoot", &UI::Shoot)
      .op("Restart", &UI::Restart)
      .op("NextLevel", &UI::NextLevel)
      .op("Quit", &UI::Quit)
      .op("UpdateServerEnd", &UI::UpdateServerEnd)
      .op("MEndMatch", &UI::MEndMatch)
      .op("CloseLoad", &UI::CloseLoad)
      .op("BeginGame", &UI::BeginGame)
      .op("Loading", &UI::Loading)
      .op("UIUpdate", &UI::UIUpdate)
      .op("NewBolts", &UI::NewBolts)
      .op("Death", &UI::Death)
      .op("Finish", &UI::Finish)
      .routine("UpdateMove", &UI::UpdateMove)
      .routine("TypeLetters", &UI::TypeLetters)
      .routine("ProgressUpdate", &UI::ProgressUpdate);
}

}  // namespace game
