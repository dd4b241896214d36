/*
 * Draws the editor's window and turns mouse, keys and console words into edits of the session. In
 * begin_frame the panels and the view read one input step, and the commands they queued run after
 * that. A request to play comes last, because it replaces the scene. The frame ends by moving
 * objects to where the game shows them, and end_frame puts them back, so edits and saves work with
 * the placed positions. Layout and widgets count pixels from the top left, while rays and the
 * input device count from the bottom, hence two pointers in many places.
 */
#include "engine/editor/editor_view.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/console/console.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/picking.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/screen.h"
#include "engine/render/terrain.h"

namespace engine {

namespace {

// The engine's window in pixels.
Vec2 window_size(Engine& engine) {
  // Read anew at each use, so the layout follows a resized window without being told.
  const Screen& screen = Screen::of(engine);
  return {float(screen.width()), float(screen.height())};
}

using editor::Gui;
using editor::InputStep;
namespace theme = editor::theme;

// Sizes in pixels. With 1280 by 720 and the panels shown, the view gets 1280 - 250 - 320 = 710
// across and 720 - 32 - 26 = 662 down.
constexpr float kTop = 32, kStatus = 26;
constexpr float kLeft = 250, kRight = 320;
constexpr float kPaletteButton = 24;
constexpr float kDragPixels = 4;  // a press that moves farther is a drag, not a click

const Color kAxisX{0.92f, 0.30f, 0.28f, 1}, kAxisY{0.45f, 0.85f, 0.35f, 1}, kAxisZ{0.32f, 0.55f, 1.0f, 1};
const Color kRing{1.0f, 0.80f, 0.25f, 1};

// Words with spaces are quoted for the command line.
std::string word(const std::string& w) {
  // A plain word passes through unchanged. My Tank comes back in quotes so that the console reads
  // one argument, and an empty word becomes a pair of quotes, since otherwise the argument would
  // vanish from the line.
  if (w.find_first_of(" \"#") == std::string::npos && !w.empty()) return w;
  std::string out = "\"";
  for (char c : w) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The object a click on a mesh means: the outermost copy of a template around it (a
// whole tank rather than its barrel), else the mesh's own object.
GameObject* pick_target(GameObject* hit) {
  // The climb does not stop at the first template copy: each one further up replaces the target,
  // so the outermost wins. Without any, the hit object stays. A null hit gives null.
  GameObject* target = hit;
  for (GameObject* o = hit; o; o = o->parent())
    if (o->template_source()) target = o;
  return target;
}

// How far the object's drawn parts reach from its position (for focusing on it).
float reach_of(GameObject& o) {
  // Starting at 1 gives an object without meshes a usable distance, and the cap of 200 below keeps
  // a huge one from sending the camera too far off.
  float reach = 1;
  const Vec3 centre = o.transform().position();
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    if (auto* r = g.get_component<MeshRenderer>(); r && r->mesh) {
      const Vec3 c = r->transform().local_to_world().transform_point(r->mesh->bounds().center());
      // Distance to the mesh's centre plus its radius: a part 3 away with radius 2 reaches 5. The
      // largest over the object and all its children counts.
      reach = std::max(reach, (c - centre).length() + r->mesh->bounds().radius());
    }
    for (Transform* t : g.transform().children()) walk(t->game_object());
  };
  walk(o);
  return std::min(reach, 200.0f);
}

std::string grid_caption(float step) { return Value(step).to_display() + " m"; }
std::string angle_caption(float step) { return Value(step).to_display() + "°"; }

}  // namespace

EditorView::EditorView(Engine& engine, EditorSession& session, Console& console)
    : engine_(engine), session_(session), console_(console),
      overlay_(std::make_unique<Scene>(&engine, "Editor", true)) {
  // The camera lives in the overlay's scene and not in the edited one, so it is neither listed in
  // the hierarchy nor written by a save. The console words added below hold this view by pointer,
  // so they must not be run once it is gone.
  GameObject* eye = overlay_->create_object("Editor Camera");
  Camera* cam = eye->add_component<Camera>();
  if (cam) {
    cam->far_clip_plane = 3000;
    cam->depth = 100;
  }
  view_camera_ = cam;
  using Outcome = Console::Outcome;
  // The camera words: scripts frame what they show in screenshots.
  console.add_command("frame", [this](Console& c, const std::vector<std::string>& a) {
    if (a.size() > 2) return Outcome::bad("usage: frame [OBJECT] [DISTANCE]");
    // Without arguments the picked object is framed. With a distance the camera takes that
    // distance; without one it is worked out from the object's reach.
    GameObject* o = a.empty() ? session_.picked() : c.resolve(a[0]);
    if (!o) return Outcome::bad("nothing to frame");
    if (a.size() == 2) {
      auto d = parse_value(a[1], ValueType::Float);
      if (!d) return Outcome::bad("usage: frame [OBJECT] [DISTANCE]");
      camera_.frame(o->transform().position(), *d->as_float());
    } else {
      camera_.focus(o->transform().position(), reach_of(*o));
    }
    // Keeps place_camera_once from replacing the framing a script chose before the first frame.
    camera_placed_ = true;
    return Outcome::ok();
  });
  console.add_command("look", [this](Console&, const std::vector<std::string>& a) {
    // The values are parsed only when there are exactly two, so a wrong count and a word that is
    // not a number end in the same usage message.
    auto yaw = a.size() == 2 ? parse_value(a[0], ValueType::Float) : std::nullopt;
    auto pitch = a.size() == 2 ? parse_value(a[1], ValueType::Float) : std::nullopt;
    if (!yaw || !pitch)
      return Outcome::bad("usage: look YAW PITCH (heading clockwise from +z; degrees below the horizon, 90 straight down)");
    camera_.look(*yaw->as_float(), *pitch->as_float());
    camera_placed_ = true;
    return Outcome::ok();
  });
  console.add_command("type", [this](Console&, const std::vector<std::string>& a) {
    // Opens the command line with this text.
    std::string text;
    // The console has already removed the quotes, so word puts them back where a word needs them
    // and the text can be run again as one line.
    for (const auto& w : a) text += (text.empty() ? "" : " ") + word(w);
    command_open_ = true;
    // The id is the one status_bar gives its text field; with command_open_ set, the next
    // status_bar call draws that field holding this text.
    gui_.focus("command", text);
    return Outcome::ok();
  });
  // Where things show, for scripts that work the window as a designer does: the pointer
  // goes there, and the presses and keys that follow act on what is there.
  auto point = [this](Console& c, Vec2 top_left) {
    Input* in = c.engine().system<Input>();
    if (!in) return Outcome::bad("there is no input");
    in->device_pointer_move(to_screen(top_left));
    return Outcome::ok();
  };
  console.add_command("point-at", [this, point](Console& c, const std::vector<std::string>& a) {
    if (a.size() != 1) return Outcome::bad("usage: point-at CAPTION (a button, field or row of the editor)");
    // The lookup goes by what the interface has shown, so a row that is folded away or scrolled
    // out has to be brought into view first.
    auto w = gui_.find_widget(a[0]);
    if (!w) return Outcome::bad("nothing called \"" + a[0] + "\" is shown");
    return point(c, w->rect.center());
  });
  console.add_command("point-at-object", [this, point](Console& c, const std::vector<std::string>& a) {
    if (a.size() != 1) return Outcome::bad("usage: point-at-object OBJECT");
    GameObject* o = c.resolve(a[0]);
    Camera* cam = view_camera_.get();
    if (!o || !cam) return Outcome::bad("no object \"" + a[0] + "\"");
    // Uses the place where the object is shown, which can differ from its transform. A depth of
    // zero or less lies behind the camera, where the x and y would mislead.
    const Vec3 s = cam->world_to_screen_point(shown_position(*o));
    const Vec2 p = to_top_left({s.x, s.y});
    if (s.z <= 0 || !layout().view.contains(p)) return Outcome::bad(a[0] + " is not in the view");
    return point(c, p);
  });
  console.add_command("point-at-ground", [this, point](Console& c, const std::vector<std::string>& a) {
    auto x = a.size() == 2 ? parse_value(a[0], ValueType::Float) : std::nullopt;
    auto z = a.size() == 2 ? parse_value(a[1], ValueType::Float) : std::nullopt;
    Camera* cam = view_camera_.get();
    if (!x || !z || !cam) return Outcome::bad("usage: point-at-ground X Z");
    // The point starts at height 0 and is lifted to the terrain if there is one, which matches the
    // floor that ground_under assumes without terrain.
    Vec3 at(*x->as_float(), 0, *z->as_float());
    if (auto g = session_.ground_height(at)) at.y = *g;
    const Vec3 s = cam->world_to_screen_point(at);
    const Vec2 p = to_top_left({s.x, s.y});
    if (s.z <= 0 || !layout().view.contains(p)) return Outcome::bad("that ground is not in the view");
    return point(c, p);
  });
  console.add_command("point-at-handle", [this, point](Console& c, const std::vector<std::string>& a) {
    const std::string usage = "usage: point-at-handle x|y|z|ground|ring";
    GameObject* o = session_.picked();
    Camera* cam = view_camera_.get();
    if (a.size() != 1) return Outcome::bad(usage);
    if (!o || !cam) return Outcome::bad("nothing is picked");
    const auto shape = editor::gizmo_shape(*cam, shown_position(*o), window_size(engine_).y);
    if (!shape.visible) return Outcome::bad("the picked object's handles are not in the view");
    // Aims at 70 percent of the arrow: from a centre at 100 to a tip at 200 that is 170, well
    // clear of the square at the centre, which is a handle of its own.
    auto along = [&](Vec2 tip) { return shape.centre + (tip - shape.centre) * 0.7f; };
    if (a[0] == "x") return point(c, along(shape.tip_x));
    if (a[0] == "y") return point(c, along(shape.tip_y));
    if (a[0] == "z") return point(c, along(shape.tip_z));
    if (a[0] == "ground") return point(c, shape.centre);
    if (a[0] == "ring") return point(c, shape.ring[shape.ring.size() / 4]);
    return Outcome::bad(usage);
  });
  status_ = "Click to pick · drag to orbit · right-drag orbit · middle-drag pan · wheel zoom · F focus · Ctrl+P play";
}

EditorView::~EditorView() = default;

Camera* EditorView::view_camera() const { return view_camera_.get(); }

// Destroys the overlay's objects, the editor's camera among them. Methods that use the camera test
// its handle for null.
void EditorView::shutdown() {
  if (overlay_) overlay_->destroy_all();
}

// The flip is its own inverse: in a window 720 high, 100 from the top is 620 from the bottom, and
// 620 flips back to 100. The two names only say which way a value goes.
Vec2 EditorView::to_screen(Vec2 p) const { return {p.x, window_size(engine_).y - p.y}; }
Vec2 EditorView::to_top_left(Vec2 p) const { return {p.x, window_size(engine_).y - p.y}; }

void EditorView::run_command(const std::string& line) {
  // What the command prints shows on the status line when the console writes to a buffer.
  auto* printed = dynamic_cast<std::ostringstream*>(&console_.out());
  // Clears what earlier commands printed, so that only this command's output is read below.
  if (printed) printed->str("");
  // Has to exist before the command runs, because its messages are the fallback for the status
  // line.
  LogCapture log;
  const Console::Outcome r = console_.execute(line, "command line", 0);
  std::string output = printed ? printed->str() : std::string();
  while (!output.empty() && output.back() == '\n') output.pop_back();
  // The status line has room for one line, so the last one printed is kept: "a", "b" on two lines
  // gives "b".
  if (const size_t nl = output.rfind('\n'); nl != std::string::npos) output = output.substr(nl + 1);
  // A failure outranks printed text, which outranks a logged error, then a logged message; a
  // command that left none of these is echoed. The leading mark matters, since run_lines reads it
  // to tell a failure.
  if (r.kind == Console::Outcome::Bad) status_ = "× " + r.message;
  else if (!output.empty()) status_ = output;
  else if (!log.errors().empty()) status_ = "× " + log.errors().back();
  else if (!log.infos().empty()) status_ = log.infos().back();
  else status_ = "✓ " + line;
}

void EditorView::run_lines(const std::string& lines) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    run_command(line);
    // Stops at the first failure, so later lines do not act on a state the failed one should have
    // made. Searching backwards from position 0 tests only the start of the text.
    if (status_.rfind("×", 0) == 0) break;
  }
}

// ---- the layout ------------------------------------------------------------------------

EditorView::Layout EditorView::layout() const {
  const float w = window_size(engine_).x, h = window_size(engine_).y;
  Layout l;
  l.top = Rect(0, 0, w, kTop);
  l.status = Rect(0, h - kStatus, w, kStatus);
  const float middle = h - kTop - kStatus;
  // With the panels hidden the view takes the whole width, and the rectangles of palette,
  // hierarchy and form are left unset.
  if (!panels_) {
    l.view = Rect(0, kTop, w, middle);
    return l;
  }
  // Estimates the palette's height before it is drawn. One group of four pieces counts 2 rows at
  // its start and 1 more at index 2, so 3 rows, which makes 22 + 3 * 18 + 8 = 84 pixels.
  std::size_t rows = 0;
  std::string group;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    if (palette_[i].group != group) {
      group = palette_[i].group;
      rows += 2;  // a label row, and a fresh row of buttons
    } else if (i > 0 && (i % 2 == 0)) {
      ++rows;
    }
  }
  const float palette_h = palette_.empty() ? 0 : 22 + float(rows) * (kPaletteButton / 1.0f) * 0.75f + 8;
  // At most 45 percent of the middle goes to the palette, so a long one leaves room for the
  // hierarchy below; palette clips what goes past its rectangle.
  l.palette = Rect(0, kTop, kLeft, std::min(palette_h, middle * 0.45f));
  l.hierarchy = Rect(0, l.palette.y_max(), kLeft, middle - l.palette.height);
  l.form = Rect(w - kRight, kTop, kRight, middle);
  // Never narrower than one pixel, even when the window is smaller than the two side panels
  // together, because the camera's viewport is derived from this width.
  l.view = Rect(kLeft, kTop, std::max(1.0f, w - kLeft - kRight), middle);
  return l;
}

void EditorView::place_camera_once() {
  if (camera_placed_) return;
  // Set before the search, so the camera is placed at most once even when the scene has neither
  // terrain nor player.
  camera_placed_ = true;
  // Over the middle of the level, looking down at it from the south-south-west (so that no two of
  // the handles' arrows line up on the screen).
  for (Terrain* t : session_.scene().find_components<Terrain>()) {
    if (!t->data) continue;
    const Vec3 size = t->data->size();
    const Vec3 corner = t->transform().position();
    // A terrain's position is its corner, so half its size leads to the middle.
    camera_.pivot = corner + Vec3(size.x * 0.5f, 0, size.z * 0.5f);
    if (auto g = session_.ground_height(camera_.pivot)) camera_.pivot.y = *g;
    // A terrain of 100 by 200 is seen from 150 away. Very small ones stop at 20 and very large
    // ones at 600, well inside the camera's far plane of 3000.
    camera_.distance = std::clamp(std::max(size.x, size.z) * 0.75f, 20.0f, 600.0f);
    camera_.look(30, 50);
    return;
  }
  if (GameObject* player = session_.scene().find("Player")) camera_.focus(player->transform().position(), 20);
}

// ---- the frame ---------------------------------------------------------------------------

void EditorView::begin_frame() {
  Camera* cam = view_camera_.get();
  // Off while the level plays, so the level's own camera shows the picture and not the editor's.
  if (cam) cam->set_enabled(!session_.playing());
  if (session_.playing()) {
    play_frame();
    return;
  }
  place_camera_once();
  Input* input = engine_.system<Input>();
  // Without an input system an empty step is used, and the panels are still drawn.
  const InputStep in = input ? queue_.step(*input) : InputStep{};
  gui_.begin(in, window_size(engine_));
  edit_frame(in);
  std::vector<std::string> commands;
  // Commands run only now, when no panel is still walking over objects they might delete. The swap
  // empties the queue first, so a command queued while these run waits for the next frame.
  commands.swap(queued_);
  for (const std::string& c : commands) run_lines(c);
  if (play_asked_) {
    // Play replaces the scene: nothing of this frame's edit may follow it.
    play_asked_ = false;
    play();
  }
  if (session_.playing()) return;
  // The camera's part of the screen is the view between the panels.
  const Layout l = layout();
  if (cam) {
    const float w = window_size(engine_).x, h = window_size(engine_).y;
    // Viewports are fractions measured from the bottom. With a height of 720 the view ends at 694
    // from the top, so it starts at 26 / 720, just above the status line.
    cam->viewport_position = {l.view.x / w, (h - l.view.y_max()) / h};
    cam->viewport_size = {l.view.width / w, l.view.height / h};
    camera_.apply(cam->transform());
  }
  // Handles and markers are drawn before show_placed moves the objects. From then until end_frame
  // the transforms hold the shown positions.
  view_drawing(l);
  show_placed();
}

void EditorView::play_frame() {
  Input* input = engine_.system<Input>();
  if (input && input->get_key_down(Key::Escape)) {
    // Escape is the editor's while the level plays: the level's own pause waits.
    input->consume_key_down(Key::Escape);
    session_.end_play();
    // The queue is not stepped during play, so anything left in it is dropped here and does not
    // reach the editor as fresh clicks and keys.
    queue_.clear();
    gui_.reset_focus();
    status_ = "Back from play: the edits are as they were";
  }
}

void EditorView::edit_frame(const InputStep& in) {
  // Keys typed into a field or answering the question are theirs, not shortcuts.
  const bool typing_before = gui_.typing();
  const bool asking_before = !question_.empty();
  const Layout l = layout();
  // The scene is as the file has it while the panels edit it.
  toolbar(l);
  if (panels_) {
    palette(l);
    hierarchy(l);
    form(l);
  }
  status_bar(l);
  view_pointer(l, in);
  // Drawn after the panels and the view so that the question lies above them.
  dialog();
  gui_.popups();
  if (!typing_before && !gui_.typing() && !asking_before && question_.empty()) keys(in);
  // The step is capped at a tenth of a second, so after a long stall, such as loading, a held key
  // does not throw the camera far away.
  fly(in, std::min(float(engine_.clock().unscaled_frame_time()), 0.1f));
}

void EditorView::before_render() {
  // edit_frame does not run during play, so the interface is started here with an empty input
  // step: it draws the hint and takes no clicks from the level.
  if (session_.playing()) {
    gui_.begin(InputStep{}, window_size(engine_));
    const Rect hint(window_size(engine_).x / 2 - 170, window_size(engine_).y - 30, 340, 22);
    gui_.fill(hint, Color(0.05f, 0.06f, 0.08f, 0.7f), 4);
    gui_.text(hint, "Playing " + session_.name() + " · Esc returns to the editor", theme::kText,
              TextAnchor::MiddleCenter);
  }
  // Sends what was drawn to the overlay, in the editor as well as during play.
  gui_.flush(overlay_queue(engine_));
}

void EditorView::end_frame() { put_back(); }

// ---- the top bar ---------------------------------------------------------------------------

void EditorView::toolbar(const Layout& l) {
  gui_.fill(l.top, theme::kPanelDark);
  float x = 6;
  const float y = 5, h = kTop - 10;
  // Hands out rectangles from left to right with a gap of 4, so the order of the calls below is
  // the order on the bar.
  auto next = [&](float w) {
    const Rect r(x, y, w, h);
    x += w + 4;
    return r;
  };
  // Only asks for play; begin_frame starts it once the panels and the queued commands are done.
  if (gui_.button("toolbar/play", next(70), "▶ Play")) play_asked_ = true;
  if (gui_.button("toolbar/save", next(56), "Save")) save(false);
  if (gui_.button("toolbar/undo", next(56), "Undo", !session_.history().empty())) queued_.push_back("undo");
  x += 8;
  gui_.checkbox("toolbar/grid", next(54), snapping_.grid, "Grid");
  static const std::vector<float> grids = {0.25f, 0.5f, 1, 2, 5, 10};
  std::vector<std::string> grid_items;
  for (float g : grids) grid_items.push_back(grid_caption(g));
  int chosen = -1;
  // The chosen index points into the captions, which were built from grids in the same order, so
  // it serves for both lists.
  if (gui_.dropdown("toolbar/grid-step", next(60), grid_caption(snapping_.grid_step), grid_items, chosen))
    snapping_.grid_step = grids[size_t(chosen)];
  gui_.checkbox("toolbar/angle", next(66), snapping_.angle, "Angle");
  static const std::vector<float> angles = {5, 15, 30, 45, 90};
  std::vector<std::string> angle_items;
  for (float a : angles) angle_items.push_back(angle_caption(a));
  if (gui_.dropdown("toolbar/angle-step", next(52), angle_caption(snapping_.angle_step), angle_items, chosen))
    snapping_.angle_step = angles[size_t(chosen)];
  gui_.checkbox("toolbar/ground", next(76), snapping_.ground, "Ground");
  x += 8;
  if (!tools_.empty()) {
    std::vector<std::string> items;
    for (const Tool& t : tools_) items.push_back(t.key + "  " + t.caption + (t.unavailable.empty() ? "" : "  (not here)"));
    if (gui_.dropdown("toolbar/tools", next(110), "Level tools", items, chosen)) {
      const Tool& t = tools_[size_t(chosen)];
      // An unavailable tool stays in the list and explains itself on the status line when chosen,
      // and its command is not queued.
      if (t.unavailable.empty()) queued_.push_back(t.command);
      else status_ = "× " + t.caption + ": " + t.unavailable;
    }
  }
  if (gui_.button("toolbar/panels", next(98), panels_ ? "Hide panels" : "Show panels")) panels_ = !panels_;
  std::string title = session_.name() + (session_.dirty() ? " *" : "");
  const float tw = Gui::measure(title, theme::kFont, true);
  // The title is left out when the window is too narrow for it, so it never covers the buttons.
  if (x + tw + 12 < l.top.width)
    gui_.text(Rect(l.top.width - tw - 10, 0, tw + 4, kTop), title, theme::kAccent, TextAnchor::MiddleLeft, theme::kFont,
              true);
}

// ---- the palette ---------------------------------------------------------------------------

void EditorView::palette(const Layout& l) {
  // Cleared on each frame and set again below while a button is held, so it goes empty by itself
  // once the mouse lets go.
  dragged_.reset();
  if (palette_.empty()) return;
  gui_.fill(l.palette, theme::kPanel);
  gui_.text(Rect(8, l.palette.y + 2, 60, 18), "Palette", theme::kAccent, TextAnchor::MiddleLeft, theme::kFont, true);
  gui_.text(Rect(66, l.palette.y + 2, kLeft - 72, 18), "click, then the ground; or drag", theme::kDim,
            TextAnchor::MiddleLeft, 11);
  gui_.push_clip(l.palette);
  float y = l.palette.y + 22;
  std::string group;
  int column = 0;
  // Two columns of 115 pixels: the buttons start at 8 and at 127.
  const float bw = (kLeft - 20) / 2;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const PaletteEntry& e = palette_[i];
    if (e.group != group) {
      // A half-filled row is closed before the next group's label; a full row has already moved y
      // on.
      if (column != 0) y += kPaletteButton * 0.75f + 2;
      group = e.group;
      gui_.text(Rect(8, y, kLeft - 16, 14), group, theme::kDim, TextAnchor::MiddleLeft, 11);
      y += 15;
      column = 0;
    }
    const Rect r(8 + float(column) * (bw + 4), y, bw, kPaletteButton * 0.75f);
    // The index makes the id, so two pieces with the same caption remain separate buttons.
    const std::string id = "palette/" + std::to_string(i);
    if (gui_.button(id, r, e.caption, true, placing_ && *placing_ == i)) {
      placing_ = i;
      status_ = "Click the ground to place " + e.caption + " (Shift: more than one; Escape: stop)";
    }
    // A drag out of the palette drops the piece where it is let go.
    if (gui_.released(id) && !r.contains(gui_.pointer()) && l.view.contains(gui_.pointer())) {
      // The tests above use the pointer counted from the top, while the ray to the ground needs
      // the device's own position.
      place_from_palette(i, gui_.input().pointer);
      placing_.reset();
    }
    if (gui_.holding(id)) dragged_ = i;
    column = (column + 1) % 2;
    if (column == 0) y += kPaletteButton * 0.75f + 2;
  }
  gui_.pop_clip();
}

void EditorView::place_from_palette(std::size_t entry, Vec2 screen) {
  if (entry >= palette_.size()) return;
  // The ground is found before the piece is made, so a click into the sky leaves the scene
  // unchanged.
  auto at = ground_under(screen);
  if (!at) {
    status_ = "× There is no ground under the pointer to place " + palette_[entry].caption + " on";
    return;
  }
  Vec3 where = *at;
  if (snapping_.grid) {
    // Dropped pieces line up on the grid too.
    where.x = editor::snap(where.x, snapping_.grid_step);
    where.z = editor::snap(where.z, snapping_.grid_step);
    // Snapping moves the point sideways, so the height is taken again at the new place; on a slope
    // the old one would leave the piece floating or sunk.
    if (auto g = session_.ground_height(where)) where.y = *g;
  }
  std::string why;
  // The entry makes the object itself and returns null with a reason when it cannot.
  GameObject* placed = palette_[entry].place(session_, where, why);
  if (!placed) {
    status_ = "× " + palette_[entry].caption + ": " + why;
    return;
  }
  session_.pick(placed);
  hierarchy_.reveal(*placed);
  status_ = "Placed " + placed->name() + " at " + Value(placed->transform().position()).to_display();
}

// ---- the hierarchy -------------------------------------------------------------------------

void EditorView::hierarchy(const Layout& l) {
  const Rect area = l.hierarchy;
  gui_.fill(area, theme::kPanel);
  gui_.fill(Rect(area.x, area.y, area.width, 1), theme::kBorder);
  rows_ = hierarchy_.rows(session_.scene(), filter_);
  gui_.text(Rect(8, area.y + 3, 120, 18), "Hierarchy", theme::kAccent, TextAnchor::MiddleLeft, theme::kFont, true);
  gui_.live_field("hierarchy/filter", Rect(100, area.y + 3, area.width - 108, 18), filter_, "filter by name");
  const Rect list(area.x, area.y + 26, area.width, area.height - 28);
  const float row_h = theme::kRow;
  // Compared with the pick shown last, so the list scrolls once for a new pick and then leaves the
  // designer free to scroll away.
  if (session_.picked() != shown_pick_.get()) {
    // A new pick comes into view in the hierarchy.
    shown_pick_ = session_.picked();
    if (GameObject* p = session_.picked()) {
      hierarchy_.reveal(*p);
      // Revealing the object changes which rows are listed, so they are collected again before its
      // row number is looked for.
      rows_ = hierarchy_.rows(session_.scene(), filter_);
      for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].object.get() == p) gui_.scroll_to("hierarchy", float(i) * row_h, row_h);
    }
  }
  const float offset = gui_.begin_scroll("hierarchy", list, float(rows_.size()) * row_h);
  // Starts at the first row in sight: with rows 20 high and an offset of 50 that is row 2. The
  // loop ends below the list, so a large scene costs only the rows shown.
  const std::size_t first = std::size_t(std::max(0.0f, offset / row_h));
  for (std::size_t i = first; i < rows_.size(); ++i) {
    const float y = list.y + float(i) * row_h - offset;
    if (y > list.y_max()) break;
    const auto& row = rows_[i];
    GameObject* o = row.object.get();
    // The row holds a handle and its object may be gone, in which case the row is skipped.
    if (!o) continue;
    const float indent = 8 + 14 * float(row.depth);
    const Rect r(area.x + 2, y, list.width - 12, row_h);
    const std::string id = "hierarchy/" + object_path(*o);
    const bool picked = o == session_.picked();
    if (picked) gui_.fill(r, theme::kSelected, 3);
    if (row.has_children) {
      const Rect arrow(indent - 2, y + 2, 14, row_h - 4);
      gui_.record(id + "#fold", row.expanded ? "▾" : "▸", arrow);
      if (gui_.press(id + "#fold", arrow)) hierarchy_.set_expanded(*o, !row.expanded);
      gui_.text(arrow, row.expanded ? "▾" : "▸", theme::kDim, TextAnchor::MiddleCenter);
    }
    const Rect name_rect(indent + 14, y, r.x_max() - indent - 14, row_h);
    if (gui_.press(id, name_rect)) {
      session_.pick(o);
      // Noted as already shown, so a click on a row does not scroll the list under the pointer.
      shown_pick_ = o;
    }
    gui_.record(id, o->name(), name_rect);
    Color c = o->active_in_hierarchy() ? theme::kText : theme::kDim;
    if (!row.matches) c = theme::kDim;
    gui_.text(name_rect, Gui::fit(o->name(), name_rect.width), c);
  }
  gui_.end_scroll();
}

// ---- the form --------------------------------------------------------------------------------

void EditorView::form(const Layout& l) {
  // Counted before the form draws. A larger count afterwards means one of its fields made an edit,
  // whose label then goes on the status line.
  const std::size_t steps = session_.history().size();
  gui_.fill(l.form, theme::kPanel);
  form_.draw(gui_, Rect(l.form.x, l.form.y + 2, l.form.width, l.form.height - 4), session_,
             [](const GameObject& o) { return o.transform().position(); },
             [this](const std::string& why) { status_ = "× " + why; });
  // Each change the form makes is an edit: the status line names it.
  if (session_.history().size() > steps) status_ = "✓ " + session_.history().last_label();
}

// ---- the status line and the command line ------------------------------------------------------

void EditorView::status_bar(const Layout& l) {
  gui_.fill(l.status, theme::kPanelDark);
  const Rect inner(6, l.status.y + 3, l.status.width - 12, kStatus - 6);
  if (command_open_) {
    std::string typed;
    // The finished line is queued and not run here, since it may destroy objects that are still
    // needed in this frame.
    if (gui_.text_field("command", inner, "", typed, "command")) queued_.push_back(typed);
    // The command line stays open just as long as its field has the focus, so finishing or leaving
    // the field closes it.
    command_open_ = gui_.focused("command");
    return;
  }
  const std::string hint = "Tab panels · Return command line";
  const float hw = Gui::measure(hint);
  gui_.text(Rect(inner.x, inner.y, inner.width - hw - 16, inner.height), Gui::fit(status_, inner.width - hw - 16));
  gui_.text(Rect(inner.x_max() - hw, inner.y, hw, inner.height), hint, theme::kDim);
}

void EditorView::dialog() {
  // The text of the question doubles as the switch: empty means that no dialog is open.
  if (question_.empty()) return;
  const Vec2 s = gui_.screen();
  gui_.begin_layer(Rect(0, 0, s.x, s.y));
  gui_.fill(Rect(0, 0, s.x, s.y), Color(0, 0, 0, 0.35f));
  const Rect box(s.x / 2 - 240, s.y / 2 - 70, 480, 140);
  gui_.fill(box, theme::kPanelDark, 6);
  gui_.frame(box, theme::kBorder);
  gui_.text(Rect(box.x + 16, box.y + 14, box.width - 32, 22), "Overwrite?", theme::kAccent, TextAnchor::MiddleLeft,
            theme::kFont + 2, true);
  gui_.text(Rect(box.x + 16, box.y + 42, box.width - 32, 22), Gui::fit(question_, box.width - 32));
  const bool yes = gui_.button("dialog/overwrite", Rect(box.x_max() - 220, box.y_max() - 40, 110, 26), "Overwrite");
  // Escape counts as Cancel. The same key press does not also drop the pick, because edit_frame
  // skips the shortcuts when a question was open at its start.
  const bool no = gui_.button("dialog/cancel", Rect(box.x_max() - 100, box.y_max() - 40, 84, 26), "Cancel") ||
                  gui_.input().key_down(Key::Escape);
  gui_.end_layer();
  if (yes) {
    // The question is cleared before saving again. With force set the save cannot ask a second
    // time, so the dialog does not come back.
    question_.clear();
    save(true);
  } else if (no) {
    question_.clear();
    status_ = "Not saved";
  }
}

// ---- the view: picking, handles, camera ------------------------------------------------------------

GameObject* EditorView::object_under(Vec2 screen) {
  Camera* cam = view_camera_.get();
  if (!cam) return nullptr;
  // Meshes are tested where they are shown, as that is what the designer clicks on. They go back
  // at once, so the rest of the frame works with the placed positions.
  show_placed();
  auto hit = pick_mesh(session_.scene(), screen_ray(*cam, screen));
  put_back();
  return hit ? pick_target(hit->object) : nullptr;
}

std::optional<Vec3> EditorView::ground_under(Vec2 screen) const {
  Camera* cam = view_camera_.get();
  if (!cam) return std::nullopt;
  // Expects the pointer as the device reports it, from the bottom, and not the one the widgets
  // use.
  const Ray ray = screen_ray(*cam, screen);
  if (auto at = ray_terrain(session_.scene(), ray)) return at;
  // Without terrain the level's floor is height 0.
  return ray_at_height(ray, 0);
}

void EditorView::view_pointer(const Layout& l, const InputStep& in) {
  Camera* cam = view_camera_.get();
  if (!cam) return;
  // Counted from the top, for comparing with the layout and the handles; in.pointer is used
  // wherever a ray is cast.
  const Vec2 p = gui_.pointer();
  const bool over = gui_.hovered(l.view);
  GameObject* picked = session_.picked();
  editor::GizmoShape shape;
  if (picked) shape = editor::gizmo_shape(*cam, shown_position(*picked), window_size(engine_).y);
  // No handle lights up while a drag is under way, so passing over another arrow does not change
  // the highlight.
  hot_handle_ = over && drag_ == Drag::None ? editor::gizmo_hit(shape, p) : editor::GizmoPart::None;

  if (over && in.wheel.y != 0) camera_.zoom(in.wheel.y);
  if (gui_.press("view", l.view, PointerButton::Left)) {
    // Both points start at the press, so the first movement measured for this drag is zero and the
    // camera does not jump.
    press_at_ = last_pointer_ = p;
    // The order decides what a press means: placing a piece comes first, then Alt to orbit, then a
    // handle, and last a press that may turn out to be a click or a drag.
    if (placing_) {
      place_from_palette(*placing_, in.pointer);
      if (!in.shift) placing_.reset();
      drag_ = Drag::None;
    } else if (in.alt) {
      drag_ = Drag::Orbit;
    } else if (picked && hot_handle_ != editor::GizmoPart::None) {
      drag_ = gizmo_.start(hot_handle_, picked->transform().position(), picked->transform().rotation(),
                           screen_ray(*cam, in.pointer))
                  ? Drag::Handle
                  : Drag::None;
      gizmo_edit_begun_ = false;
    } else {
      // A press on the picked object itself may become a move over the ground.
      drag_ = Drag::Pending;
      gizmo_edit_begun_ = false;
      // The tests run from left to right, so the gizmo is started only if the press really hit the
      // picked object. Otherwise a drag from here turns the camera.
      press_on_picked_ = picked && object_under(in.pointer) == picked &&
                         gizmo_.start(editor::GizmoPart::MoveGround, picked->transform().position(),
                                      picked->transform().rotation(), screen_ray(*cam, in.pointer));
    }
  }
  if (gui_.press("view-right", l.view, PointerButton::Right)) {
    drag_ = in.shift ? Drag::Pan : Drag::Orbit;
    last_pointer_ = p;
  }
  if (gui_.press("view-middle", l.view, PointerButton::Middle)) {
    drag_ = Drag::Pan;
    last_pointer_ = p;
  }
  // Movement since the last frame, used for orbit and pan; the tests for a drag measure from the
  // press instead.
  const Vec2 d = p - last_pointer_;
  if (gui_.holding("view")) {
    // Up to 4 pixels the press still counts as a click, so a slightly shaking hand picks and does
    // not move anything.
    if (drag_ == Drag::Pending && (p - press_at_).length() > kDragPixels) {
      // A drag from the picked object moves it; from elsewhere it orbits.
      if (press_on_picked_ && picked) drag_ = Drag::Handle;
      else drag_ = in.shift ? Drag::Pan : Drag::Orbit;
    }
    if (drag_ == Drag::Handle && picked) {
      // A handle must be dragged more than 1 pixel before the scene is recorded, so a mere click
      // on it adds no undo step. The flag lets this happen once, which makes the whole drag a
      // single step.
      if (!gizmo_edit_begun_ && (p - press_at_).length() > 1) {
        session_.begin_edit((gizmo_.moves() ? "move " : "turn ") + picked->name());
        gizmo_edit_begun_ = true;
      }
      // Position and rotation are set on each frame from the current ray, the snapping and the
      // state the gizmo took at the start.
      if (gizmo_edit_begun_) {
        const Ray ray = screen_ray(*cam, in.pointer);
        auto ground = [this](Vec3 at) { return session_.ground_height(at); };
        if (gizmo_.moves()) picked->transform().set_position(gizmo_.position(ray, snapping_, ground));
        else picked->transform().set_rotation(gizmo_.rotation(ray, snapping_));
      }
    }
  }
  // Turns 0.3 degrees for a pixel, so 100 pixels make 30 degrees.
  if (drag_ == Drag::Orbit && (gui_.holding("view") || gui_.holding("view-right"))) camera_.orbit(d.x * 0.3f, d.y * 0.3f);
  if (drag_ == Drag::Pan && (gui_.holding("view") || gui_.holding("view-right") || gui_.holding("view-middle")))
    camera_.pan(d, l.view.height, cam->field_of_view);
  last_pointer_ = p;
  if (gui_.released("view")) {
    // Still pending at release means the pointer never went beyond the limit, so this was a click.
    // A click on nothing clears the pick.
    if (drag_ == Drag::Pending) {
      // A click: what is under the pointer, or nothing.
      GameObject* hit = object_under(in.pointer);
      session_.pick(hit);
      if (hit) status_ = "Picked " + hit->name();
    } else if (drag_ == Drag::Handle && gizmo_edit_begun_ && picked) {
      status_ = (gizmo_.moves() ? "Moved " : "Turned ") + picked->name() + " to " +
                Value(gizmo_.moves() ? picked->transform().position() : picked->transform().euler_angles()).to_display();
    }
    drag_ = Drag::None;
  }
  if (gui_.released("view-right") || gui_.released("view-middle")) drag_ = Drag::None;
}

void EditorView::view_drawing(const Layout& l) {
  Camera* cam = view_camera_.get();
  if (!cam) return;
  GameObject* o = session_.picked();
  const auto shape = o ? editor::gizmo_shape(*cam, shown_position(*o), window_size(engine_).y) : editor::GizmoShape{};
  gui_.push_clip(l.view);
  if (o && shape.visible) {
    // During a drag the part being dragged stays highlighted, even when the pointer has left it.
    const editor::GizmoPart active = drag_ == Drag::Handle ? gizmo_.part() : hot_handle_;
    auto width = [&](editor::GizmoPart h) { return active == h ? 4.0f : 2.5f; };
    // The ring is a list of points joined in pairs, so the loop ends one before the last; writing
    // the bound as a sum also keeps an empty ring from wrapping below zero.
    for (std::size_t i = 0; i + 1 < shape.ring.size(); ++i)
      gui_.line(shape.ring[i], shape.ring[i + 1], width(editor::GizmoPart::Rotate), kRing);
    gui_.line(shape.centre, shape.tip_x, width(editor::GizmoPart::MoveX), kAxisX);
    gui_.line(shape.centre, shape.tip_z, width(editor::GizmoPart::MoveZ), kAxisZ);
    gui_.line(shape.centre, shape.tip_y, width(editor::GizmoPart::MoveY), kAxisY);
    gui_.disc(shape.tip_x, 5, kAxisX);
    gui_.disc(shape.tip_z, 5, kAxisZ);
    gui_.disc(shape.tip_y, 5, kAxisY);
    const float sq = shape.square;
    const Color square = active == editor::GizmoPart::MoveGround ? theme::kAccent : Color(1, 1, 1, 0.85f);
    gui_.fill(Rect(shape.centre.x - sq, shape.centre.y - sq, 2 * sq, 2 * sq), Color(0, 0, 0, 0.35f), 2);
    gui_.frame(Rect(shape.centre.x - sq, shape.centre.y - sq, 2 * sq, 2 * sq), square, 2);
    gui_.text(Rect(shape.centre.x + 14, shape.centre.y - 26, 240, 18), o->name(), theme::kAccent);
  }
  gui_.pop_clip();
  // Where a piece from the palette would land.
  const std::optional<std::size_t> coming = dragged_ ? dragged_ : placing_;
  // The marker appears only where a drop would find ground, so its absence tells the designer
  // beforehand that the piece would be refused.
  if (coming && l.view.contains(gui_.pointer()) && ground_under(gui_.input().pointer)) {
    gui_.disc(gui_.pointer(), 6, theme::kAccent);
    gui_.text(Rect(gui_.pointer().x + 10, gui_.pointer().y - 10, 220, 18), palette_[*coming].caption, theme::kAccent);
  }
}

// ---- keys ----------------------------------------------------------------------------------------

void EditorView::keys(const InputStep& in) {
  GameObject* picked = session_.picked();
  for (const Tool& t : tools_)
    if (auto key = key_from_name(t.key); key && in.key_down(*key, false)) {
      if (t.unavailable.empty()) queued_.push_back(t.command);
      else status_ = "× " + t.caption + ": " + t.unavailable;
    }
  // The second argument asks for Ctrl: Ctrl+S saves, while a plain S belongs to fly, which in turn
  // does nothing while Ctrl is down.
  if (in.key_down(Key::Z, true)) queued_.push_back("undo");
  if (in.key_down(Key::S, true)) save(false);
  if (in.key_down(Key::P, true)) play_asked_ = true;
  // Edits go through the console as text, so the path is quoted in case a name contains spaces.
  if (in.key_down(Key::D, true) && picked) queued_.push_back("duplicate " + word(object_path(*picked)));
  if (in.key_down(Key::Tab, false)) panels_ = !panels_;
  if (in.key_down(Key::Return, false)) {
    command_open_ = true;
    gui_.focus("command", "");
  }
  if (in.key_down(Key::Escape, false)) {
    // One press undoes one thing: it first stops the placing, and only a second press drops the
    // pick.
    if (placing_) {
      placing_.reset();
      status_ = "Stopped placing";
    } else if (picked) {
      session_.pick(nullptr);
    }
  }
  // The keys below act on the picked object and need its path.
  if (!picked) return;
  const std::string path = word(object_path(*picked));
  const std::string step = Value(snapping_.angle_step).to_display();
  if (in.key_down(Key::G, false)) queued_.push_back("drop " + path);
  // R and T turn by the toolbar's angle step in opposite directions; with a step of 15 they queue
  // "turn PATH -15" and "turn PATH 15".
  if (in.key_down(Key::R, false)) queued_.push_back("turn " + path + " -" + step);
  if (in.key_down(Key::T, false)) queued_.push_back("turn " + path + " " + step);
  if (in.key_down(Key::Delete, false)) queued_.push_back("delete " + path);
  if (in.key_down(Key::F, false)) camera_.focus(shown_position(*picked), reach_of(*picked));
}

void EditorView::fly(const InputStep& in, float seconds) {
  // Letters typed into a field must not move the camera, and neither should the letter of a Ctrl
  // shortcut.
  if (gui_.typing() || !question_.empty() || in.ctrl) return;
  const float boost = in.shift ? 3.0f : 1.0f;
  Vec3 move;
  // Held keys add up, so opposite ones cancel out and the camera stands still.
  if (queue_.key_held(Key::W)) move.z += 1;
  if (queue_.key_held(Key::S)) move.z -= 1;
  if (queue_.key_held(Key::D)) move.x += 1;
  if (queue_.key_held(Key::A)) move.x -= 1;
  if (queue_.key_held(Key::E)) move.y += 1;
  if (queue_.key_held(Key::Q)) move.y -= 1;
  if (move.x != 0 || move.y != 0 || move.z != 0) camera_.fly(move * boost, seconds);
  // The arrow keys turn at 90 degrees a second, at most 9 in a frame because edit_frame caps the
  // time. Shift speeds up flying but not this.
  const float turn = 90 * seconds;
  if (queue_.key_held(Key::Left)) camera_.orbit(-turn, 0);
  if (queue_.key_held(Key::Right)) camera_.orbit(turn, 0);
  if (queue_.key_held(Key::Up)) camera_.orbit(0, turn);
  if (queue_.key_held(Key::Down)) camera_.orbit(0, -turn);
}

// ---- saving and play -------------------------------------------------------------------------------

void EditorView::save(bool force) {
  std::string message;
  switch (session_.save(force, message)) {
    case SaveOutcome::Saved: status_ = "✓ " + message; break;
    case SaveOutcome::Refused: status_ = "× Not saved: " + message; break;
    // Nothing has been written yet. Filling the question opens the dialog, and its Overwrite
    // button calls this method again with force.
    case SaveOutcome::NeedsConfirmation: question_ = message + ".";
  }
}

void EditorView::play() {
  // begin_play keeps the scene's text as the state to return to, so the objects have to be at
  // their placed positions before it runs.
  put_back();
  placing_.reset();
  // A drag, a half-placed piece or an open field from before would otherwise still be active when
  // play ends.
  drag_ = Drag::None;
  gui_.reset_focus();
  command_open_ = false;
  if (!session_.begin_play()) status_ = "× The level could not be played (see the log)";
}

// ---- where objects show ------------------------------------------------------------------------

Vec3 EditorView::shown_position(GameObject& o) const {
  // Objects already moved for showing answer from the list. Asking the game's function again would
  // start from a transform that already holds the shown position.
  for (const Moved& m : moved_)
    if (m.object.get() == &o) return m.shown;
  if (shown_position_)
    if (auto s = shown_position_(o)) return *s;
  // Without a rule from the game, or when it has nothing to say about this object, it shows where
  // it stands.
  return o.transform().position();
}

void EditorView::show_placed() {
  // A second call before put_back must do nothing: it would record the shown positions as the
  // placed ones and the real ones would be lost.
  if (!shown_position_ || !moved_.empty()) return;
  session_.scene().for_each_object([this](GameObject& o) {
    auto shown = shown_position_(o);
    if (!shown) return;
    const Vec3 placed = o.transform().position();
    o.transform().set_position(*shown);
    // The shown position is read back from the transform and not taken from the function's answer,
    // because put_back compares for equality and rounding on the way could make the two differ.
    moved_.push_back({Handle<GameObject>(&o), placed, o.transform().position()});
  });
}

void EditorView::put_back() {
  for (const Moved& m : moved_) {
    // An object destroyed since then has an empty handle and is passed over.
    GameObject* o = m.object.get();
    // An object moved meanwhile keeps where it was moved to.
    if (o && o->transform().position() == m.shown) o->transform().set_position(m.placed);
  }
  // An empty list is the sign that the objects stand at their placed positions, and it lets
  // show_placed work again.
  moved_.clear();
}

}  // namespace engine
