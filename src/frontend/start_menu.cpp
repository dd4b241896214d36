/*
 * Runs the main menu: it binds the scene's objects, loads and stores the settings, moves between
 * panels and starts scene loads. Two small state records drive the motion, MS for the slide
 * between Main, Settings and Info, and ZO for the scaling of Main and Levels; each is advanced by
 * a repeating call that cancels itself at its end. TStatus guards scene loads: they are accepted
 * only while it is "Off". on_start must bind the objects before the settings, tiles and totals can
 * be filled in.
 */
#include "frontend/start_menu.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/math/rounding.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/camera.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "foundation/prefs/keys.h"
#include "foundation/prefs/store_preparation.h"
#include "foundation/quality/quality_presets.h"
#include "frontend/level_select.h"
#include "frontend/start_load_main.h"
#include "level/custom_levels.h"

namespace frontend {

using engine::GameObject;
using engine::Handle;
using engine::Vec2;
using engine::Vec3;

// One Signals object belongs to each engine, so menus in different engines do not share
// subscribers or the call flag.
StartMenu::Signals& StartMenu::signals(engine::Engine& engine) { return engine.local<Signals>(); }

namespace {

// The rig follows the level scroll over this many metres.
constexpr float kRigTravel = 20;
// Depth at which the screen corners are taken to notice a change of the screen.
constexpr float kCornerDepth = 30;
// At this step a slide of 100 steps takes about one second and a zoom of 21 steps about a fifth of
// a second.
constexpr double kStep = 0.01;  // seconds between slide and zoom steps
constexpr int kDefaultMenuVolume = 70;

// An empty handle is ignored, so an object that bind did not find costs its own effect and nothing
// else.
void show(const Handle<GameObject>& o, bool shown) {
  if (o) o->set_active(shown);
}

void set_scale(const Handle<GameObject>& o, float s) {
  if (o) o->transform().set_local_scale(Vec3(s, s, s));
}

}  // namespace

// ---- start-up ---------------------------------------------------------------------------

void StartMenu::bind() {
  GameObject& root = game_object();
  // A null base returns null without logging, so a missing parent gives one error instead of one
  // more for each object below it.
  auto child = [](GameObject* base, const char* path) -> GameObject* {
    if (!base) return nullptr;
    GameObject* found = base->find_child(path);
    if (!found) engine::log_error("StartMenu: no object \"" + base->name() + "/" + path + "\"");
    return found;
  };
  auto slider = [&](GameObject* base, const char* path) -> engine::Slider* {
    GameObject* o = child(base, path);
    return o ? o->get_component<engine::Slider>() : nullptr;
  };
  auto text = [&](GameObject* base, const char* path) -> engine::Text* {
    GameObject* o = child(base, path);
    return o ? o->get_component<engine::Text>() : nullptr;
  };
  // Parents are bound before their children: Info, Main and Settings are looked up below Move, and
  // the sliders below Settings.
  MoveHolder = child(&root, "Move");
  InfoPage = child(MoveHolder.get(), "Info");
  Main = child(MoveHolder.get(), "Main");
  Settings = child(MoveHolder.get(), "Settings");
  SensitivityBar = slider(Settings.get(), "Sensitivity");
  VolumeBar = slider(Settings.get(), "Volume");
  QualityBar = slider(Settings.get(), "Quality");
  Loading = child(&root, "Loading");
  LoadingSlider = slider(Loading.get(), "Progress");
  if (GameObject* t = child(&root, "Transition")) Transition = t->get_component<engine::Image>();
  Levels = child(&root, "Levels");
  // The camera rig is looked up by a path from the scene's root because it does not stand below
  // this object; its absence is therefore logged here and not by the helper.
  CameraMove = engine().scene().find_path("/CameraMove");
  if (!CameraMove) engine::log_error("StartMenu: no object \"CameraMove\"");
  MainCamera = child(CameraMove.get(), "Main Camera");
  Score = text(Main.get(), "Score/Field/Display");
  Bolts = text(Main.get(), "Bolts/Field/Display");
  // The music button's caption, when it has one, tells whether the music is on.
  if (GameObject* label = Main ? Main->find_child("Menu/Music/Text") : nullptr) music_label_ = label->get_component<engine::Text>();
}

void StartMenu::on_start() {
  auto& store = engine().prefs();
  if (engine::AudioSource* source = music()) {
    // This runs before prepare_store, so a volume may not be stored yet; stored_music_volume then
    // falls back to its default.
    source->set_volume(stored_music_volume());
    if (store.get_int(keys::Music) == 1) source->play();
  }
  const bool diagnostics = static_cast<bool>(Debug);
  if (diagnostics) {
    Debug->set_text("Debug: ");
    engine::log_info("Got Debug");
  }
  const std::string lines = foundation::prepare_store(store, Version);
  if (diagnostics) Debug->set_text(Debug->text() + lines);
  bind();
  show_totals();
  // Reading must come before storing: the other way round, the sliders' initial values would
  // overwrite the stored settings.
  read_settings();
  store_settings();
  opening_fade();
  level_content_ = Levels ? Levels->find_child("Scroll/Viewport/Content") : nullptr;
  if (!level_content_) engine::log_error("StartMenu: no object \"Levels/Scroll/Viewport/Content\"");
  if (GameObject* bar = Levels ? Levels->find_child("Scroll/Scrollbar Horizontal") : nullptr)
    LevelScroll = bar->get_component<engine::Scrollbar>();
  // Raised after bind and the settings, so subscribers find the handles filled, but before the
  // tiles are unlocked and the custom ones are added.
  if (const Notification& loaded = signals(engine()).AssetsLoaded; loaded.has_subscribers()) loaded.raise();
  lay_out_tiles();
  engine::QualitySettings::of(engine()).shadow_distance = 0;
  show_music_state();
  start_routine(Wait());
}

void StartMenu::show_totals() {
  auto& store = engine().prefs();
  if (Score) Score->set_text(std::to_string(store.get_int(keys::Points)));
  if (Bolts) Bolts->set_text(std::to_string(store.get_int(keys::Bolts)));
}

void StartMenu::read_settings() {
  auto& store = engine().prefs();
  if (SensitivityBar) SensitivityBar->set_value(float(store.get_int(keys::Sensitivity)));
  if (VolumeBar) VolumeBar->set_value(float(store.get_int(keys::Volume)));
  if (QualityBar) QualityBar->set_value(float(store.get_int(keys::Quality)));
}

// The sliders' values as whole numbers; a slider's range thereby clamps what is stored.
void StartMenu::store_settings() {
  auto& store = engine().prefs();
  // Halves round to the even neighbour, so 2.5 is stored as 2 and 3.5 as 4. A slider that was not
  // found leaves its stored value alone.
  if (SensitivityBar) store.set_int(keys::Sensitivity, engine::round_half_even(SensitivityBar->value()));
  if (VolumeBar) store.set_int(keys::Volume, engine::round_half_even(VolumeBar->value()));
  if (QualityBar) store.set_int(keys::Quality, engine::round_half_even(QualityBar->value()));
}

void StartMenu::lay_out_tiles() {
  // The groups are laid out on the same container one after another, and UnlockedLevel keeps the
  // count of the last one.
  for (int group = 1; group <= Groups; ++group)
    UnlockedLevel = lay_out_group(engine().prefs(), level_content_.get(), group);
  // The levels made in the editor follow the campaign's.
  const auto custom = game::read_custom_levels(engine().assets().root());
  if (custom.empty() || !level_content_) return;
  lay_out_custom_levels(engine(), *level_content_, custom);
  if (GameObject* subtitle = Levels ? Levels->find_child("Subtitle") : nullptr)
    if (auto* text = subtitle->get_component<engine::Text>())
      text->set_text("The campaign, then the custom levels: finish a level to unlock the next");
}

// Hides the loading screen while the picture is black, then clears it. Only the last line opens
// the way for load_scene, about 0.6 seconds after the start, so a button pressed earlier loads
// nothing.
engine::Routine StartMenu::Wait() {
  fade_to_black(TSpeed);
  co_await engine::wait_seconds(0.3);
  show(Loading, false);
  fade_to_clear(TSpeed);
  co_await engine::wait_seconds(0.3);
  TStatus = "Off";
}

// ---- every frame -------------------------------------------------------------------------

void StartMenu::on_frame() {
  if (Signals& s = signals(engine()); s.call) {
    // The flag is cleared before raising, so a handler that sets it again gets another call on the
    // next frame instead of losing it.
    s.call = false;
    if (s.AssetsLoaded.has_subscribers()) s.AssetsLoaded.raise();
  }
  if (auto* input = engine().system<engine::Input>(); input && input->get_key_down(engine::Key::Escape)) Back();
  watch_screen_size();
  follow_level_scroll();
}

float StartMenu::canvas_height() const {
  const auto* rect = engine::RectTransform::of(game_object());
  return rect ? rect->rect().height : float(engine::Screen::of(engine()).height());
}

// The holder moves opposite to the panel it brings in. At a canvas height of 720, Settings stands
// at -720 and panel 1 puts the holder at +720, which brings Settings to 0; panel 2 does the
// reverse for Info. Other numbers mean the main panel.
Vec2 StartMenu::holder_position(int panel) const {
  const float h = canvas_height();
  if (panel == 1) return {0, h};
  if (panel == 2) return {0, -h};
  return {0, 0};
}

// The camera sees the screen's corners elsewhere when the screen changed size (or the
// camera moved): the panels above and below the main one move to the new height, and the
// holder jumps to the panel showing.
void StartMenu::watch_screen_size() {
  engine::Camera* camera = MainCamera ? MainCamera->get_component<engine::Camera>() : nullptr;
  if (!camera) return;
  const engine::Screen& screen = engine::Screen::of(engine());
  const float w = float(screen.width()), h = float(screen.height());
  UpdatedVectorBottomLeft = camera->screen_to_world_point(Vec3(0, 0, kCornerDepth));
  UpdatedVectorTopRight = camera->screen_to_world_point(Vec3(w, h, kCornerDepth));
  // laid_out_ forces the first pass, when there are no earlier corners to compare with.
  if (laid_out_ && UpdatedVectorBottomLeft == initialVectorBottomLeft && UpdatedVectorTopRight == initialVectorTopRight)
    return;
  laid_out_ = true;
  initialVectorBottomLeft = UpdatedVectorBottomLeft;
  initialVectorTopRight = UpdatedVectorTopRight;
  const float height = canvas_height();
  if (auto* rect = Settings ? engine::RectTransform::of(*Settings) : nullptr) rect->set_anchored_position({0, -height});
  if (auto* rect = InfoPage ? engine::RectTransform::of(*InfoPage) : nullptr) rect->set_anchored_position({0, height});
  // A running slide is not made to jump: UpdateMove works out both ends from the current canvas
  // height at each step, so it arrives at the new position by itself. When no slide is running,
  // the Update flag makes the direct call below place the holder at once.
  if (!MS.IsBusy) {
    MS.Update = true;
    UpdateMove();
  }
}

// The data flows one way at a time. With UseScroll on, the scrollbar sets scroll; with it off,
// scroll holds the scrollbar in place. Either way the rig follows, so a scroll of 0.5 puts it at x
// = 10.
void StartMenu::follow_level_scroll() {
  if (UseScroll) {
    if (LevelScroll) scroll = LevelScroll->value();
  } else if (LevelScroll) {
    LevelScroll->set_value(scroll);
  }
  if (CameraMove) CameraMove->transform().set_position(Vec3(scroll * kRigTravel, 0, 0));
}

// ---- the panel slide ---------------------------------------------------------------------

void StartMenu::slide_to(int panel) {
  // Only the target and the step count are set here; MS.start stays at the last panel reached
  // until a slide ends.
  MS.end = panel;
  MS.done = 0;
  // A slide already under way keeps its one repeating call.
  if (!is_invoking("UpdateMove")) invoke_repeating("UpdateMove", kStep, kStep);
}

// Does one of two jobs. With MS.Update set it places the holder at the end position and returns,
// without touching the step count or the busy flag. Otherwise it advances the slide by one step.
void StartMenu::UpdateMove() {
  if (!MS.Update) MS.IsBusy = true;
  const Vec2 s = holder_position(MS.start);
  const Vec2 e = holder_position(MS.end);
  auto* holder = MoveHolder ? engine::RectTransform::of(*MoveHolder) : nullptr;
  if (MS.Update) {
    if (holder) holder->set_anchored_position(e);
    MS.Update = false;
    return;
  }
  // The curve is read at done / 80, so step 40 reads it at 0.5 and step 80 at 1; the steps after
  // that read it beyond 1.
  const Vec2 p = s + (e - s) * UI_Speed.evaluate(MS.done / 80.0f);
  if (holder) holder->set_anchored_position(p);
  // The rig tilts with the holder's height: at y = 720 the angle passed is 7.2.
  if (CameraMove) CameraMove->transform().set_rotation(engine::Quat::euler(p.y / 100.0f, 0, 0));
  MS.done += 1;
  if (MS.done > 99) {
    MS.done = 100;
    // The reached panel becomes the start of the next slide, and the exact end position is set so
    // that the curve's last value does not matter.
    MS.start = MS.end;
    if (holder) holder->set_anchored_position(e);
    cancel_invoke("UpdateMove");
    MS.SavedEndPos = e;
    MS.IsBusy = false;
  }
}

// ---- the shrink and grow -----------------------------------------------------------------

void StartMenu::zoom(int mode) {
  ZO.mode = mode;
  ZO.done = 0;
  if (!is_invoking("UpdateZoom")) invoke_repeating("UpdateZoom", kStep, kStep);
}

// Modes 0 and 1 shrink and grow Main, 2 and 3 grow and shrink Levels. The step count goes 0, 5, up
// to 100, so the full or zero scale is drawn by the 21st call, which then raises the count to 105
// and ends the zoom.
void StartMenu::UpdateZoom() {
  ZO.busy = true;
  const float d = ZO.done;
  switch (ZO.mode) {
    case 0: set_scale(Main, 1 - d / 100); break;
    case 1: set_scale(Main, d / 100); break;
    case 2: set_scale(Levels, d / 100); break;
    case 3: set_scale(Levels, 1 - d / 100); break;
    default: break;
  }
  ZO.done += 5;
  if (ZO.done <= 100) return;
  ZO.done = 100;
  cancel_invoke("UpdateZoom");
  ZO.busy = false;
  // A panel is hidden before its scale goes back to 1, so it does not flash at full size. Mode 3
  // leaves Levels active at scale 0; the end of the following mode 1 hides it.
  if (ZO.mode == 0) {
    show(Main, false);
    set_scale(Main, 1);
  } else if (ZO.mode == 1) {
    show(Levels, false);
    set_scale(Levels, 1);
  }
}

void StartMenu::play_camera(const char* state) {
  // Without an animator the flight does not start, and neither do the animation events that bring
  // in the next panel.
  auto* animator = MainCamera ? MainCamera->get_component<engine::Animator>() : nullptr;
  if (!animator) {
    engine::log_error(std::string("StartMenu: no camera animator for \"") + state + "\"");
    return;
  }
  animator->play(state);
}

// ---- screens -----------------------------------------------------------------------------

void StartMenu::SinglePlayer() {
  // Only Main's shrinking and the camera flight start here; the level panel waits for
  // DisplayLevels.
  OnMain = false;
  zoom(0);
  play_camera("MoveToLevels");
}

void StartMenu::DisplayLevels() {
  OnMain = false;
  zoom(2);
  // The scale is set to 0 before the panel is shown, because the first zoom step comes only after
  // a delay and the panel would otherwise appear at full size until then.
  set_scale(Levels, 0);
  show(Levels, true);
}

void StartMenu::DisplayLevelsLate() {
  // The bar takes the remembered position before it is put in charge, so the next frame reads back
  // the same scroll and the rig does not jump.
  if (LevelScroll) LevelScroll->set_value(scroll);
  UseScroll = true;
}

void StartMenu::DisplayMainMenu() {
  OnMain = true;
  zoom(1);
  // As in DisplayLevels, the scale is zeroed before showing. The zoom started above also hides the
  // level panel when it ends.
  set_scale(Main, 0);
  show(Main, true);
}

void StartMenu::ShowSettings() {
  slide_to(1);
  OnMain = false;
}

void StartMenu::Info() {
  slide_to(2);
  OnMain = false;
}

// Ignored while a zoom runs. On the main panel it asks the engine to quit and still goes on to
// store and save the settings. From the level panel it fixes the scroll, shrinks the panel and
// sends the camera back, without storing anything. From Settings or Info it slides back to Main.
void StartMenu::Back() {
  if (ZO.busy) return;
  if (OnMain) engine().request_quit(0);
  if (ZO.mode == 2) {
    UseScroll = false;
    zoom(3);
    play_camera("MoveToMain");
    return;
  }
  slide_to(0);
  OnMain = true;
  // The order matters: the sliders are stored first, since the music volume below is read from the
  // store and not from the slider.
  store_settings();
  engine().prefs().save();
  if (engine::AudioSource* source = music()) source->set_volume(stored_music_volume());
  show(Levels, false);
}

// ---- music -------------------------------------------------------------------------------

engine::AudioSource* StartMenu::music() const { return game_object().get_component<engine::AudioSource>(); }

float StartMenu::stored_music_volume() const {
  // The store holds a whole percentage and the audio source takes a fraction, so 70 becomes 0.7.
  return float(engine().prefs().get_int(keys::Volume, kDefaultMenuVolume)) / 100.0f;
}

// The stored Music number, not the source's own state, decides which way the switch goes, so it
// also flips when there is no audio source.
void StartMenu::PlayMusic() {
  auto& store = engine().prefs();
  engine::AudioSource* source = music();
  if (store.get_int(keys::Music) == 1) {
    if (source) source->stop();
    store.set_int(keys::Music, 0);
  } else {
    if (source) source->play();
    store.set_int(keys::Music, 1);
    // Music switched on at a volume too low to hear comes on at half volume.
    if (VolumeBar) {
      // A slider at 3 goes to 50, while one at 5 stays. The result is stored before the source's
      // volume is set from the store.
      if (VolumeBar->value() < 5) VolumeBar->set_value(50);
      store.set_int(keys::Volume, engine::round_half_even(VolumeBar->value()));
    }
    if (source) source->set_volume(stored_music_volume());
  }
  show_music_state();
}

void StartMenu::show_music_state() {
  if (music_label_) music_label_->set_text(engine().prefs().get_int(keys::Music) == 1 ? "Music: On" : "Music: Off");
}

// ---- leaving the menu --------------------------------------------------------------------

void StartMenu::OpenMultiplayer() {
  OnMain = false;
  SceneNum = kLobbyScene;
  load_scene();
}

void StartMenu::OpenCredits() {
  SceneNum = kCreditsScene;
  load_scene();
}

void StartMenu::Load(int level) {
  // Levels count from 1: with StartingLevel 4, level 1 gives build index 4 and level 3 gives 6.
  SceneNum = level + StartingLevel - 1;
  load_scene();
}

// Turns the level's number into its scene and then into a build index, reading the list anew on
// each call. An unknown number or a scene without an index is logged, and SceneNum stays as it
// was.
void StartMenu::LoadCustom(int number) {
  for (const auto& level : game::read_custom_levels(engine().assets().root()))
    if (level.number == number) {
      const int index = engine().scenes().index_of(level.scene);
      if (index < 0) {
        engine::log_error("Custom level " + std::to_string(number) + " (" + level.scene + ") is not on the build list");
        return;
      }
      SceneNum = index;
      load_scene();
      return;
    }
  engine::log_error("There is no custom level " + std::to_string(number));
}

// Only one scene load at a time, and none before the opening fade has ended.
void StartMenu::load_scene() {
  // Callers set SceneNum before this call, as FinishLoad starts the load from it later.
  if (TStatus != "Off") return;
  transition_step("FinishLoad");
}

void StartMenu::FinishLoad() {
  // Goes ahead only in the state "FinishLoadD", so a call at another time does nothing.
  if (TStatus != "FinishLoadD") return;
  // The loading screen is up and its bar at zero before the load starts and the transition is
  // finished.
  show(Loading, true);
  if (LoadingSlider) LoadingSlider->set_value(0);
  start_routine(Progress());
  transition_finish(false);
}

engine::Routine StartMenu::Progress() {
  // The bar shows the scene loading; the scene switches as soon as it has loaded, which
  // ends this menu.
  std::shared_ptr<engine::LoadOperation> load;
  // The load operation is handed back through the pointer, so its outcome can be checked once the
  // wait is over.
  co_await progress_on_game_time(SceneNum, &load);
  if (load && load->failed()) {
    // The scene could not be loaded (logged): the menu comes back instead of a loading
    // screen that never ends.
    show(Loading, false);
    // Back to "Off", or load_scene would refuse each later attempt.
    TStatus = "Off";
  }
}

// These names are also used as strings: the custom tiles' buttons call "LoadCustom", and this
// class refers to "UpdateMove", "UpdateZoom" and "FinishLoad" in the same way. Renaming a method
// means changing those strings too.
void StartMenu::describe(engine::ClassBuilder<StartMenu>& c) {
  describe_transition(c);
  c.field("Loading", &StartMenu::Loading)
      .field("Settings", &StartMenu::Settings)
      .field("Main", &StartMenu::Main)
      .field("Levels", &StartMenu::Levels)
      .field("MoveHolder", &StartMenu::MoveHolder)
      .field("InfoPage", &StartMenu::InfoPage)
      .field("CameraMove", &StartMenu::CameraMove)
      .field("Score", &StartMenu::Score)
      .field("Bolts", &StartMenu::Bolts)
      .field("SensitivityBar", &StartMenu::SensitivityBar)
      .field("VolumeBar", &StartMenu::VolumeBar)
      .field("QualityBar", &StartMenu::QualityBar)
      .field("LevelScroll", &StartMenu::LevelScroll)
      .field("OnMain", &StartMenu::OnMain)
      .field("StartingLevel", &StartMenu::StartingLevel)
      .field("Version", &StartMenu::Version)
      .field("UnlockedLevel", &StartMenu::UnlockedLevel)
      .field("scroll", &StartMenu::scroll)
      .field("UseScroll", &StartMenu::UseScroll)
      .field("SceneNum", &StartMenu::SceneNum)
      .field("MainCamera", &StartMenu::MainCamera)
      .field("UI_Speed", &StartMenu::UI_Speed)
      .field("initialVectorBottomLeft", &StartMenu::initialVectorBottomLeft)
      .field("initialVectorTopRight", &StartMenu::initialVectorTopRight)
      .field("UpdatedVectorBottomLeft", &StartMenu::UpdatedVectorBottomLeft)
      .field("UpdatedVectorTopRight", &StartMenu::UpdatedVectorTopRight)
      .field("Groups", &StartMenu::Groups)
      .field("Debug", &StartMenu::Debug)
      .op("SinglePlayer", &StartMenu::SinglePlayer)
      .op("ShowSettings", &StartMenu::ShowSettings)
      .op("Info", &StartMenu::Info)
      .op("OpenMultiplayer", &StartMenu::OpenMultiplayer)
      .op("OpenCredits", &StartMenu::OpenCredits)
      .op("PlayMusic", &StartMenu::PlayMusic)
      .op("Back", &StartMenu::Back)
      .op("Load", &StartMenu::Load)
      .op("LoadCustom", &StartMenu::LoadCustom)
      .op("DisplayLevels", &StartMenu::DisplayLevels)
      .op("DisplayLevelsLate", &StartMenu::DisplayLevelsLate)
      .op("DisplayMainMenu", &StartMenu::DisplayMainMenu)
      .op("UpdateMove", &StartMenu::UpdateMove)
      .op("UpdateZoom", &StartMenu::UpdateZoom)
      .op("FinishLoad", &StartMenu::FinishLoad)
      .routine("Wait", &StartMenu::Wait)
      .routine("Progress", &StartMenu::Progress);
}

}  // namespace frontend
