#include "engine/editor/editor_view.h"

#include <algorithm>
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
#include "engine/render/overlay.h"
#include "engine/render/screen.h"
#include "engine/text/glyph_atlas.h"
#include "engine/ui/immediate.h"
#include "engine/ui/mesh.h"

namespace engine {

namespace {

constexpr float kBar = 26;         // top and bottom bars
constexpr float kLine = 18;        // one row of a panel
constexpr float kLeftWidth = 290;  // hierarchy
constexpr float kRightWidth = 400;  // fields
constexpr int kFont = 14;
const Color kPanel{0.08f, 0.09f, 0.11f, 0.86f};
const Color kText{0.9f, 0.92f, 0.95f, 1};
const Color kDim{0.6f, 0.64f, 0.7f, 1};
const Color kAccent{1.0f, 0.78f, 0.3f, 1};

// A filled rectangle given from the top-left (y down), as the labels are.
void fill(Rect area, Color colour) {
  OverlayBatch batch;
  batch.image = GlyphAtlas::instance().image();
  const Rect bottom_left(area.x, float(Screen::height()) - area.y - area.height, area.width, area.height);
  ui_mesh::solid(batch.triangles, bottom_left, ui_mesh::Paint::solid(colour));
  overlay_queue().add(std::move(batch));
}

void text_at(float x, float y, float width, const std::string& text, Color colour = kText) {
  ui::label(Rect(x, y, width, kLine), text, kFont, colour, TextAnchor::MiddleLeft, false);
}

// Words with spaces are quoted for the command line.
std::string word(const std::string& w) {
  if (w.find_first_of(" \"#") == std::string::npos && !w.empty()) return w;
  std::string out = "\"";
  for (char c : w) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

Vec2 top_left(Vec2 bottom_left) { return {bottom_left.x, float(Screen::height()) - bottom_left.y}; }

bool inside(Rect r, Vec2 p) { return p.x >= r.x && p.x < r.x_max() && p.y >= r.y && p.y < r.y_max(); }

// The object a click on a mesh means: the outermost copy of a template around it (a
// whole tank rather than its barrel), else the mesh's own object.
GameObject* pick_target(GameObject* hit) {
  GameObject* target = hit;
  for (GameObject* o = hit; o; o = o->parent())
    if (o->template_source()) target = o;
  return target;
}

}  // namespace

EditorView::EditorView(Engine& engine, EditorSession& session, Console& console)
    : engine_(engine), session_(session), console_(console),
      overlay_(std::make_unique<Scene>(&engine, "Editor", true)) {
  GameObject* eye = overlay_->create_object("Editor Camera");
  Camera* cam = eye->add_component<Camera>();
  if (cam) {
    cam->far_clip_plane = 2000;
    cam->depth = 100;
  }
  view_camera_ = cam;
  // The camera words need the view: scripts frame what they show in screenshots.
  console.add_command("frame", [this](Console& c, const std::vector<std::string>& a) {
    if (a.size() > 2) return Console::Outcome::bad("usage: frame [OBJECT] [DISTANCE]");
    GameObject* o = a.empty() ? session_.picked() : c.resolve(a[0]);
    if (!o) return Console::Outcome::bad("nothing to frame");
    float distance = 25;
    if (a.size() == 2) {
      auto d = parse_value(a[1], ValueType::Float);
      if (!d) return Console::Outcome::bad("usage: frame [OBJECT] [DISTANCE]");
      distance = *d->as_float();
    }
    camera_.frame(o->transform().position(), distance);
    camera_placed_ = true;
    return Console::Outcome::ok();
  });
  console.add_command("look", [this](Console&, const std::vector<std::string>& a) {
    auto yaw = a.size() == 2 ? parse_value(a[0], ValueType::Float) : std::nullopt;
    auto pitch = a.size() == 2 ? parse_value(a[1], ValueType::Float) : std::nullopt;
    if (!yaw || !pitch) return Console::Outcome::bad("usage: look YAW PITCH");
    camera_.yaw = *yaw->as_float();
    camera_.pitch = *pitch->as_float();
    return Console::Outcome::ok();
  });
  console.add_command("type", [this](Console&, const std::vector<std::string>& a) {
    // Opens the command line with this text, as a click on a field does.
    command_open_ = true;
    command_.clear();
    for (const auto& w : a) command_ += (command_.empty() ? "" : " ") + word(w);
    return Console::Outcome::ok();
  });
  status_ = "Click to pick · drag to look · WASD QE fly · G drop · R/T turn · Ctrl+D copy · Del · Ctrl+Z undo · Ctrl+S save · Enter: command";
}

EditorView::~EditorView() = default;

void EditorView::shutdown() {
  if (overlay_) overlay_->destroy_all();
}

void EditorView::run_command(const std::string& line) {
  // What the command prints shows on the status line when the console writes to a buffer.
  auto* printed = dynamic_cast<std::ostringstream*>(&console_.out());
  if (printed) printed->str("");
  LogCapture log;
  const Console::Outcome r = console_.execute(line, "command line", 0);
  std::string output = printed ? printed->str() : std::string();
  while (!output.empty() && output.back() == '\n') output.pop_back();
  if (const size_t nl = output.rfind('\n'); nl != std::string::npos) output = output.substr(nl + 1);
  if (r.kind == Console::Outcome::Bad) status_ = "× " + r.message;
  else if (!output.empty()) status_ = output;
  else if (!log.errors().empty()) status_ = "× " + log.errors().back();
  else if (!log.infos().empty()) status_ = log.infos().back();
  else status_ = "✓ " + line;
}

// ---- input --------------------------------------------------------------------------

void EditorView::begin_frame() {
  if (!camera_placed_) {
    // Start above the level, looking at its middle from one side.
    for (GameObject* root : session_.scene().roots())
      if (root->name() == "Terrain") {
        camera_.position = root->transform().position() + Vec3(100, 70, -20);
        break;
      }
    camera_placed_ = true;
  }
  // The pointer meets what the frame shows; the commands see the scene as it is.
  show_placed();
  if (auto* input = engine_.system<Input>()) {
    const float seconds = std::min(float(engine_.clock().unscaled_frame_time()), 0.1f);
    handle_keys(*input, seconds);
    handle_pointer(*input);
  }
  put_back();
  std::vector<std::string> commands;
  commands.swap(queued_);
  for (const std::string& c : commands) run_lines(c);
  show_placed();
  if (Camera* cam = view_camera_.get()) camera_.apply(cam->transform());
}

void EditorView::run_lines(const std::string& lines) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    run_command(line);
    if (status_.rfind("×", 0) == 0) break;
  }
}

void EditorView::handle_keys(Input& input, float seconds) {
  const bool ctrl = input.get_key(Key::LeftControl) || input.get_key(Key::RightControl);
  if (command_open_) {
    command_ += input.text_entered();
    if (input.get_key_down(Key::Backspace) && !command_.empty()) {
      // One UTF-8 character back.
      size_t cut = command_.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(command_[cut]) & 0xC0) == 0x80) --cut;
      command_.erase(cut);
    }
    if (input.get_key_down(Key::Escape)) command_open_ = false;
    if (input.get_key_down(Key::Return)) {
      command_open_ = false;
      if (!command_.empty()) queued_.push_back(command_);
    }
    return;
  }
  for (const Tool& t : tools_)
    if (auto key = key_from_name(t.key); key && input.get_key_down(*key)) queued_.push_back(t.command);
  GameObject* picked = session_.picked();
  if (input.get_key_down(Key::Return)) {
    command_open_ = true;
    command_.clear();
    return;
  }
  if (ctrl) {
    if (input.get_key_down(Key::Z)) queued_.push_back("undo");
    if (input.get_key_down(Key::S)) queued_.push_back("save");
    if (input.get_key_down(Key::D) && picked) queued_.push_back("duplicate " + word(object_path(*picked)));
    return;
  }
  if (picked) {
    if (input.get_key_down(Key::G)) queued_.push_back("drop " + word(object_path(*picked)));
    if (input.get_key_down(Key::R)) queued_.push_back("turn " + word(object_path(*picked)) + " -15");
    if (input.get_key_down(Key::T)) queued_.push_back("turn " + word(object_path(*picked)) + " 15");
    if (input.get_key_down(Key::Delete)) queued_.push_back("delete " + word(object_path(*picked)));
    if (input.get_key_down(Key::F)) frame_picked();
  }
  const float boost = input.get_key(Key::LeftShift) || input.get_key(Key::RightShift) ? 3.0f : 1.0f;
  Vec3 move;
  if (input.get_key(Key::W)) move.z += 1;
  if (input.get_key(Key::S)) move.z -= 1;
  if (input.get_key(Key::D)) move.x += 1;
  if (input.get_key(Key::A)) move.x -= 1;
  if (input.get_key(Key::E)) move.y += 1;
  if (input.get_key(Key::Q)) move.y -= 1;
  camera_.fly(move * boost, seconds);
  const float turn = 90 * seconds;
  if (input.get_key(Key::Left)) camera_.look(-turn, 0);
  if (input.get_key(Key::Right)) camera_.look(turn, 0);
  if (input.get_key(Key::Up)) camera_.look(0, -turn);
  if (input.get_key(Key::Down)) camera_.look(0, turn);
}

void EditorView::handle_pointer(Input& input) {
  const Vec2 at = top_left(input.pointer_position());
  const Vec2 wheel = input.scroll_delta();
  if (wheel.y != 0) {
    if (inside(hierarchy_area(), at)) hierarchy_scroll_ = std::max(0, hierarchy_scroll_ - int(wheel.y) * 3);
    else if (inside(fields_area(), at)) fields_scroll_ = std::max(0, fields_scroll_ - int(wheel.y) * 3);
    else camera_.fly({0, 0, wheel.y * 0.25f}, 1);
  }
  if (input.pointer_pressed()) {
    if (inside(hierarchy_area(), at)) {
      rebuild_rows();
      const int row = int((at.y - hierarchy_area().y) / kLine) + hierarchy_scroll_;
      if (row >= 0 && row < int(rows_.size()) && rows_[size_t(row)].object) session_.pick(rows_[size_t(row)].object.get());
      fields_scroll_ = 0;
      return;
    }
    if (inside(fields_area(), at)) {
      const auto rows = field_rows();
      const int row = int((at.y - fields_area().y) / kLine) + fields_scroll_;
      if (row >= 0 && row < int(rows.size()) && !rows[size_t(row)].command.empty()) {
        command_open_ = true;
        command_ = rows[size_t(row)].command;
      }
      return;
    }
    if (at.y < kBar || at.y > float(Screen::height()) - kBar) return;
    pressing_ = true;
    drag_started_ = false;
    press_at_ = last_pointer_ = at;
    dragging_object_ = false;
    if (Camera* cam = view_camera_.get(); cam && session_.picked()) {
      if (auto hit = pick_mesh(session_.scene(), screen_ray(*cam, input.pointer_position())))
        dragging_object_ = pick_target(hit->object) == session_.picked();
    }
  }
  if (pressing_ && input.pointer_held()) {
    const Vec2 d = at - last_pointer_;
    if (!drag_started_ && (at - press_at_).length() > 4) {
      drag_started_ = true;
      if (dragging_object_ && session_.picked()) {
        // The undo step keeps the scene as it is, not as the frame shows it.
        put_back();
        session_.begin_edit("drag " + session_.picked()->name());
        show_placed();
      }
    }
    if (drag_started_) {
      if (dragging_object_) drag_picked(input.pointer_position());
      else camera_.look(d.x * 0.25f, d.y * 0.25f);
    }
    last_pointer_ = at;
  }
  if (pressing_ && input.pointer_released()) {
    if (!drag_started_) pick_at(input.pointer_position());
    pressing_ = false;
  }
}

void EditorView::pick_at(Vec2 screen) {
  Camera* cam = view_camera_.get();
  if (!cam) return;
  auto hit = pick_mesh(session_.scene(), screen_ray(*cam, screen));
  session_.pick(hit ? pick_target(hit->object) : nullptr);
  fields_scroll_ = 0;
}

void EditorView::drag_picked(Vec2 screen) {
  GameObject* o = session_.picked();
  Camera* cam = view_camera_.get();
  if (!o || !cam) return;
  // Over the ground at the object's height; the terrain's height where it lands.
  Vec3 p = o->transform().position();
  auto at = ray_at_height(screen_ray(*cam, screen), p.y);
  if (!at) return;
  p.x = at->x;
  p.z = at->z;
  if (auto ground = session_.ground_height(p)) p.y = *ground;
  o->transform().set_position(p);
}

void EditorView::frame_picked() {
  if (GameObject* o = session_.picked()) camera_.frame(o->transform().position(), 25);
}

// ---- panels -------------------------------------------------------------------------

Rect EditorView::hierarchy_area() const {
  return Rect(0, kBar + kLine + 4, kLeftWidth, float(Screen::height()) - 2 * kBar - kLine - 8);
}

Rect EditorView::fields_area() const {
  return Rect(float(Screen::width()) - kRightWidth, kBar + 3 * kLine + 8, kRightWidth,
              float(Screen::height()) - 2 * kBar - 3 * kLine - 12);
}

void EditorView::rebuild_rows() {
  rows_.clear();
  std::function<void(GameObject&, int)> walk = [&](GameObject& o, int depth) {
    rows_.push_back({Handle<GameObject>(&o), depth});
    for (Transform* t : o.transform().children()) walk(t->game_object(), depth + 1);
  };
  for (GameObject* root : session_.scene().roots()) walk(*root, 0);
}

std::vector<EditorView::FieldRow> EditorView::field_rows() const {
  std::vector<FieldRow> out;
  GameObject* o = session_.picked();
  if (!o) return out;
  const std::string path = word(object_path(*o));
  const Transform& t = o->transform();
  // Where the file has it, also while the frame shows it elsewhere.
  Vec3 placed = t.position();
  for (const Moved& m : moved_)
    if (m.object.get() == o) placed = m.placed;
  out.push_back({"position " + Value(placed).to_display(), "move " + path + " " + Value(placed.x).to_display() + " " +
                                                             Value(placed.y).to_display() + " " + Value(placed.z).to_display()});
  out.push_back({"rotation " + Value(t.euler_angles()).to_display(), "turn " + path + " 0"});
  for (std::size_t i = 1; i < o->components().size(); ++i) {
    const Component& c = *o->components()[i];
    out.push_back({c.class_name() + (c.enabled() ? "" : " (disabled)"), ""});
    for (const FieldInfo* f : c.class_info().all_fields()) {
      std::string shown = f->get(c).to_display();
      if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
      out.push_back({"  " + f->name + " = " + shown, "set " + path + " " + c.class_name() + "." + f->name + " " +
                                                          word(f->get(c).to_display())});
    }
  }
  return out;
}

void EditorView::draw_panels() {
  const float w = float(Screen::width()), h = float(Screen::height());
  // Top bar: the scene and the tools on their keys.
  fill(Rect(0, 0, w, kBar), kPanel);
  std::string title = session_.name() + (session_.dirty() ? " *" : "");
  text_at(8, 4, 220, title, kAccent);
  float x = 230;
  for (const Tool& t : tools_) {
    const std::string entry = t.key + " " + t.caption;
    text_at(x, 4, 140, entry, kText);
    x += 7.4f * float(entry.size()) + 12;
  }

  // The hierarchy.
  rebuild_rows();
  fill(Rect(0, kBar, kLeftWidth, h - 2 * kBar), kPanel);
  text_at(8, kBar + 2, kLeftWidth, "Hierarchy (" + std::to_string(rows_.size()) + ")", kAccent);
  const Rect list = hierarchy_area();
  const int visible = int(list.height / kLine);
  if (session_.picked() != shown_pick_.get()) {
    // A new pick comes into view in the hierarchy.
    shown_pick_ = session_.picked();
    for (int i = 0; i < int(rows_.size()); ++i)
      if (rows_[size_t(i)].object.get() == session_.picked() && (i < hierarchy_scroll_ || i >= hierarchy_scroll_ + visible))
        hierarchy_scroll_ = std::max(0, i - visible / 3);
  }
  hierarchy_scroll_ = std::clamp(hierarchy_scroll_, 0, std::max(0, int(rows_.size()) - visible));
  for (int i = 0; i < visible && hierarchy_scroll_ + i < int(rows_.size()); ++i) {
    const Row& r = rows_[size_t(hierarchy_scroll_ + i)];
    GameObject* o = r.object.get();
    if (!o) continue;
    const float y = list.y + float(i) * kLine;
    const bool picked = o == session_.picked();
    if (picked) fill(Rect(0, y, kLeftWidth, kLine), {0.25f, 0.32f, 0.45f, 0.95f});
    text_at(8 + 14 * float(r.depth), y, kLeftWidth, o->name(), o->active_in_hierarchy() ? kText : kDim);
  }

  // The picked object and its fields.
  fill(Rect(w - kRightWidth, kBar, kRightWidth, h - 2 * kBar), kPanel);
  GameObject* o = session_.picked();
  const float fx = w - kRightWidth + 8;
  if (!o) {
    text_at(fx, kBar + 2, kRightWidth, "Nothing picked: click an object", kDim);
  } else {
    text_at(fx, kBar + 2, kRightWidth - 16, o->name(), kAccent);
    text_at(fx, kBar + 2 + kLine, kRightWidth - 16, object_path(*o), kDim);
    const auto& source = o->template_source();
    text_at(fx, kBar + 2 + 2 * kLine, kRightWidth - 16,
            source && !source->key().empty() ? "copy of " + source->key() : "no template", kDim);
    const auto rows = field_rows();
    const Rect area = fields_area();
    const int shown = int(area.height / kLine);
    fields_scroll_ = std::clamp(fields_scroll_, 0, std::max(0, int(rows.size()) - shown));
    for (int i = 0; i < shown && fields_scroll_ + i < int(rows.size()); ++i) {
      const FieldRow& row = rows[size_t(fields_scroll_ + i)];
      text_at(fx, area.y + float(i) * kLine, kRightWidth - 16, row.text, row.command.empty() ? kAccent : kText);
    }
    // A marker over the picked object in the view.
    if (Camera* cam = view_camera_.get()) {
      const Vec3 s = cam->world_to_screen_point(o->transform().position());
      if (s.z > 0) {
        const Vec2 p = top_left({s.x, s.y});
        fill(Rect(p.x - 5, p.y - 5, 10, 10), kAccent);
        text_at(p.x + 10, p.y - 9, 300, o->name(), kAccent);
      }
    }
  }

  // Bottom bar: the command line or the last message.
  fill(Rect(0, h - kBar, w, kBar), kPanel);
  if (command_open_) text_at(8, h - kBar + 4, w - 16, "> " + command_ + "_", kAccent);
  else text_at(8, h - kBar + 4, w - 16, status_, kText);
}

void EditorView::before_render() { draw_panels(); }

void EditorView::end_frame() { put_back(); }

void EditorView::show_placed() {
  if (!shown_position_) return;
  moved_.clear();
  session_.scene().for_each_object([this](GameObject& o) {
    auto shown = shown_position_(o);
    if (!shown) return;
    const Vec3 placed = o.transform().position();
    o.transform().set_position(*shown);
    moved_.push_back({Handle<GameObject>(&o), placed, o.transform().position()});
  });
}

void EditorView::put_back() {
  for (const Moved& m : moved_) {
    GameObject* o = m.object.get();
    // An object moved meanwhile (dragged) keeps where it was moved to.
    if (o && o->transform().position() == m.shown) o->transform().set_position(m.placed);
  }
  moved_.clear();
}

}  // namespace engine
