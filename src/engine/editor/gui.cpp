#include "engine/editor/gui.h"

#include <algorithm>
#include <cmath>

#include "engine/render/overlay.h"
#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"
#include "engine/ui/mesh.h"

namespace engine::editor {

namespace {

constexpr float kScrollBar = 7;
constexpr int kPopupRows = 14;
constexpr std::size_t kPopupFilterFrom = 12;  // items from which a list gets a filter field

// UTF-8: the start of the character before / after `at`.
std::size_t previous_char(const std::string& s, std::size_t at) {
  if (at == 0) return 0;
  std::size_t i = at - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
std::size_t next_char(const std::string& s, std::size_t at) {
  if (at >= s.size()) return s.size();
  std::size_t i = at + 1;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

bool contains_folded(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && lower(text[i + k]) == lower(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

}  // namespace

// ---- the frame -------------------------------------------------------------------------

void Gui::begin(const InputStep& input, Vec2 screen_size) {
  input_ = input;
  screen_ = screen_size;
  pointer_ = {input.pointer.x, screen_size.y - input.pointer.y};
  cmds_.clear();
  clips_.clear();
  clip_stack_.clear();
  layer_ = 0;
  covers_last_ = std::move(covers_);
  cover_layer_last_ = std::move(cover_layer_);
  covers_.clear();
  cover_layer_.clear();
  released_.clear();
  if (!active_.empty() && input.released[size_t(active_button_)]) {
    released_ = active_;
    active_.clear();
  }
  press_taken_ = false;
  focus_seen_ = false;
  widgets_.clear();
  // A pick is its dropdown's in the frame it was made; one that nobody took is dropped.
  chosen_.reset();
  take_popup_pick();
}

Gui::PopupLayout Gui::popup_layout(const Popup& p) const {
  PopupLayout l;
  l.filtered = p.items.size() >= kPopupFilterFrom;
  for (int i = 0; i < int(p.items.size()); ++i)
    if (contains_folded(p.items[size_t(i)], p.filter)) l.shown.push_back(i);
  float width = p.anchor.width;
  for (const std::string& item : p.items) width = std::max(width, measure(item) + 24);
  width = std::min(width, 420.0f);
  const float rows = float(std::min<int>(int(l.shown.size()), kPopupRows));
  const float height = (rows + (l.filtered ? 1 : 0)) * theme::kRow + 6;
  const float x = std::min(p.anchor.x, screen_.x - width - 2);
  float y = p.anchor.y_max() + 1;
  if (y + height > screen_.y) y = std::max(0.0f, p.anchor.y - height - 1);
  l.area = Rect(x, y, width, height);
  l.list = Rect(x, y + 3 + (l.filtered ? theme::kRow : 0), width, rows * theme::kRow);
  return l;
}

Rect Gui::popup_row(const Popup& p, const PopupLayout& l, std::size_t k) const {
  return Rect(l.list.x + 3, l.list.y + float(k) * theme::kRow - p.scroll, l.list.width - 6, theme::kRow);
}

// A row let go on is picked as the frame begins, before the panels declare their dropdowns:
// the dropdown takes the pick in this frame, not the next.
void Gui::take_popup_pick() {
  if (!popup_ || released_.empty()) return;
  const Popup& p = *popup_;
  const PopupLayout l = popup_layout(p);
  if (!l.list.contains(pointer_)) return;
  for (std::size_t k = 0; k < l.shown.size(); ++k) {
    const int index = l.shown[k];
    if (released_ != p.id + "#" + std::to_string(index) || !popup_row(p, l, k).contains(pointer_)) continue;
    chosen_ = Chosen{p.id, p.items[size_t(index)], index};
    if (focus_ == p.id + "#filter") focus_.clear();
    popup_.reset();
    return;
  }
}

void Gui::reset_focus() {
  focus_.clear();
  popup_.reset();
  chosen_.reset();
  active_.clear();
}

void Gui::focus(std::string_view id, std::string text) {
  focus_ = std::string(id);
  edit_ = std::move(text);
  caret_ = edit_.size();
  typed_over_ = false;
  focus_seen_ = true;
}

void Gui::add(Cmd c) {
  c.clip = clip_stack_.empty() ? -1 : clip_stack_.back();
  c.layer = layer_;
  cmds_.push_back(std::move(c));
}

void Gui::record(std::string_view id, std::string_view caption, Rect r, bool enabled) {
  // Only what shows counts: the part of it inside the clip (a row scrolled away is not there).
  const Rect clip = clip_now();
  const float x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
  const float x1 = std::min(r.x_max(), clip.x_max()), y1 = std::min(r.y_max(), clip.y_max());
  if (x1 - x0 < 2 || y1 - y0 < 2) return;
  widgets_.push_back({std::string(id), std::string(caption), Rect(x0, y0, x1 - x0, y1 - y0), enabled});
}

std::optional<Gui::Widget> Gui::find_widget(std::string_view name) const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (it->id == name) return *it;
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (it->caption == name) return *it;
  return std::nullopt;
}

// ---- drawing -----------------------------------------------------------------------------

void Gui::fill(Rect r, Color c, float radius) {
  Cmd cmd{Cmd::Fill, r, c};
  cmd.radius = radius;
  add(std::move(cmd));
}

void Gui::frame(Rect r, Color c, float thickness) {
  Cmd cmd{Cmd::Frame, r, c};
  cmd.radius = thickness;
  add(std::move(cmd));
}

void Gui::text(Rect r, std::string_view s, Color c, TextAnchor align, int size, bool bold) {
  if (s.empty()) return;
  Cmd cmd{Cmd::Text, r, c};
  cmd.text = std::string(s);
  cmd.align = align;
  cmd.size = size;
  cmd.bold = bold;
  add(std::move(cmd));
}

void Gui::line(Vec2 a, Vec2 b, float width, Color c) {
  Cmd cmd{Cmd::Line, {}, c};
  cmd.a = a;
  cmd.b = b;
  cmd.radius = width;
  add(std::move(cmd));
}

void Gui::disc(Vec2 centre, float radius, Color c) {
  Cmd cmd{Cmd::Disc, Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius), c};
  cmd.radius = radius;
  add(std::move(cmd));
}

Rect Gui::clip_now() const { return clip_stack_.empty() ? Rect(0, 0, screen_.x, screen_.y) : clips_[size_t(clip_stack_.back())]; }

void Gui::push_clip(Rect r) {
  // Inside another clip only what both allow shows.
  const Rect outer = clip_now();
  const float x0 = std::max(r.x, outer.x), y0 = std::max(r.y, outer.y);
  const float x1 = std::min(r.x_max(), outer.x_max()), y1 = std::min(r.y_max(), outer.y_max());
  clips_.push_back(Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)));
  clip_stack_.push_back(int(clips_.size()) - 1);
}

void Gui::pop_clip() {
  if (!clip_stack_.empty()) clip_stack_.pop_back();
}

float Gui::measure(std::string_view s, int size, bool bold) { return Font::get(size, bold)->measure(s); }

std::string Gui::fit(std::string_view s, float width, int size) {
  auto font = Font::get(size);
  if (font->measure(s) <= width) return std::string(s);
  const float ellipsis = font->measure("…");
  std::size_t end = s.size();
  while (end > 0) {
    end = previous_char(std::string(s), end);
    if (font->measure(s.substr(0, end)) + ellipsis <= width) break;
  }
  return std::string(s.substr(0, end)) + "…";
}

// ---- layers ------------------------------------------------------------------------------

void Gui::begin_layer(Rect covers) {
  ++layer_;
  covers_.push_back(covers);
  cover_layer_.push_back(layer_);
  // A layer clips only to the screen, whatever its caller clipped to.
  clips_.push_back(Rect(0, 0, screen_.x, screen_.y));
  clip_stack_.push_back(int(clips_.size()) - 1);
}

void Gui::end_layer() {
  pop_clip();
  if (layer_ > 0) --layer_;
}

// ---- pointer -----------------------------------------------------------------------------

bool Gui::hovered(Rect r) const {
  if (!r.contains(pointer_)) return false;
  if (!clip_stack_.empty() && !clips_[size_t(clip_stack_.back())].contains(pointer_)) return false;
  for (std::size_t i = 0; i < covers_last_.size(); ++i)
    if (cover_layer_last_[i] > layer_ && covers_last_[i].contains(pointer_)) return false;
  return true;
}

bool Gui::press(std::string_view id, Rect r, PointerButton button) {
  if (!input_.pressed[size_t(button)] || press_taken_ || !hovered(r)) return false;
  press_taken_ = true;
  active_ = std::string(id);
  active_button_ = button;
  return true;
}

// ---- widgets -----------------------------------------------------------------------------

bool Gui::button(std::string_view id, Rect r, std::string_view caption, bool enabled, bool selected) {
  record(id, caption, r, enabled);
  if (enabled) press(id, r);
  const bool hot = enabled && hovered(r);
  Color back = selected ? theme::kSelected : theme::kButton;
  if (hot) back = holding(id) ? theme::kButtonDown : (selected ? theme::kSelected : theme::kButtonHot);
  fill(r, back, 3);
  text(Rect(r.x + 4, r.y, r.width - 8, r.height), fit(caption, r.width - 8), enabled ? theme::kText : theme::kDim,
       TextAnchor::MiddleCenter);
  return enabled && released(id) && hovered(r);
}

bool Gui::checkbox(std::string_view id, Rect r, bool& value, std::string_view caption) {
  record(id, caption.empty() ? id : caption, r);
  press(id, r);
  const Rect box(r.x + 2, r.y + (r.height - 14) / 2, 14, 14);
  fill(box, hovered(r) ? theme::kFieldHot : theme::kField, 3);
  frame(box, theme::kBorder);
  if (value) fill(Rect(box.x + 3, box.y + 3, 8, 8), theme::kAccent, 2);
  if (!caption.empty()) text(Rect(box.x + 20, r.y, r.width - 22, r.height), fit(caption, r.width - 22));
  if (released(id) && hovered(r)) {
    value = !value;
    return true;
  }
  return false;
}

void Gui::edit_keys(bool& commit, bool& cancel) {
  // Text first: a step never holds typed text and an editing key both (see InputQueue).
  if (!input_.text.empty()) {
    if (typed_over_) {
      edit_.clear();
      caret_ = 0;
      typed_over_ = false;
    }
    edit_.insert(caret_, input_.text);
    caret_ += input_.text.size();
  }
  for (const KeyPress& k : input_.keys_down) {
    switch (k.key) {
      case Key::Backspace:
        if (typed_over_) edit_.clear(), caret_ = 0;
        else if (caret_ > 0) {
          const std::size_t from = previous_char(edit_, caret_);
          edit_.erase(from, caret_ - from);
          caret_ = from;
        }
        typed_over_ = false;
        break;
      case Key::Delete:
        if (typed_over_) edit_.clear(), caret_ = 0;
        else if (caret_ < edit_.size()) edit_.erase(caret_, next_char(edit_, caret_) - caret_);
        typed_over_ = false;
        break;
      case Key::Left: caret_ = previous_char(edit_, caret_), typed_over_ = false; break;
      case Key::Right: caret_ = next_char(edit_, caret_), typed_over_ = false; break;
      case Key::Home: caret_ = 0, typed_over_ = false; break;
      case Key::End: caret_ = edit_.size(), typed_over_ = false; break;
      case Key::Return:
      case Key::Tab: commit = true; break;
      case Key::Escape: cancel = true; break;
      default: break;
    }
  }
}

bool Gui::field(std::string_view id, Rect r, const std::string& value, std::string& out, bool live,
                std::string_view placeholder) {
  record(id, placeholder.empty() ? std::string_view(value) : placeholder, r);
  const bool was_focused = focus_ == id;
  if (press(id, r) && !was_focused) {
    focus_ = std::string(id);
    edit_ = value;
    caret_ = edit_.size();
    typed_over_ = !live;
  }
  const bool focused = focus_ == id;
  bool result = false;
  if (focused) {
    focus_seen_ = true;
    bool commit = false, cancel = false;
    // A press elsewhere hands back what was typed.
    if (was_focused && input_.pressed[size_t(PointerButton::Left)] && !hovered(r)) commit = true;
    if (was_focused) edit_keys(commit, cancel);
    if (live) {
      if (cancel) edit_.clear();
      if (edit_ != value) {
        out = edit_;
        result = true;
      }
      if (commit || cancel) focus_.clear();
    } else if (cancel) {
      focus_.clear();
    } else if (commit) {
      out = edit_;
      focus_.clear();
      result = true;
    }
  }
  const bool editing = focus_ == id;
  fill(r, editing ? theme::kFieldHot : (hovered(r) ? theme::kFieldHot : theme::kField), 3);
  if (editing) frame(r, theme::kFocus);
  push_clip(Rect(r.x + 3, r.y, r.width - 6, r.height));
  const Rect inner(r.x + 5, r.y, r.width - 10, r.height);
  const std::string& shown = editing ? edit_ : (live && result ? out : value);
  if (editing && typed_over_ && !shown.empty())
    fill(Rect(inner.x - 1, r.y + 3, std::min(measure(shown) + 2, inner.width), r.height - 6), theme::kSelected);
  if (shown.empty() && !editing) text(inner, placeholder, theme::kDim);
  else text(inner, shown, theme::kText);
  if (editing && !typed_over_) {
    const float x = inner.x + measure(std::string_view(edit_).substr(0, caret_));
    fill(Rect(x, r.y + 4, 1.5f, r.height - 8), theme::kText);
  }
  pop_clip();
  return result;
}

bool Gui::text_field(std::string_view id, Rect r, const std::string& value, std::string& out,
                     std::string_view placeholder) {
  return field(id, r, value, out, false, placeholder);
}

bool Gui::live_field(std::string_view id, Rect r, std::string& value, std::string_view placeholder) {
  std::string out;
  if (!field(id, r, value, out, true, placeholder)) return false;
  value = out;
  return true;
}

bool Gui::dropdown(std::string_view id, Rect r, std::string_view caption, const std::vector<std::string>& items,
                   int& chosen) {
  std::string item;
  return dropdown(id, r, caption, [&items] { return items; }, chosen, item);
}

bool Gui::dropdown(std::string_view id, Rect r, std::string_view caption, const Items& items, int& chosen,
                   std::string& item) {
  record(id, caption, r);
  const bool open = popup_ && popup_->id == id;
  press(id, r);
  fill(r, open || hovered(r) ? theme::kFieldHot : theme::kField, 3);
  text(Rect(r.x + 5, r.y, r.width - 20, r.height), fit(caption, r.width - 22));
  text(Rect(r.x_max() - 16, r.y, 12, r.height), "▾", theme::kDim, TextAnchor::MiddleCenter);
  if (released(id) && hovered(r)) {
    if (open) popup_.reset();
    else popup_ = Popup{std::string(id), r, items(), {}, 0};
  }
  if (chosen_ && chosen_->id == id) {
    chosen = chosen_->index;
    item = chosen_->item;
    chosen_.reset();
    return true;
  }
  return false;
}

void Gui::popups() {
  if (!popup_) return;
  Popup& p = *popup_;
  const PopupLayout l = popup_layout(p);
  const Rect& area = l.area;
  begin_layer(area);
  fill(area, theme::kPanelDark, 4);
  frame(area, theme::kBorder);
  if (l.filtered) {
    // The filter has the keyboard while the list is open.
    if (focus_ != p.id + "#filter") {
      focus_ = p.id + "#filter";
      edit_ = p.filter;
      caret_ = edit_.size();
      typed_over_ = false;
    }
    std::string filter = p.filter;
    if (live_field(p.id + "#filter", Rect(area.x + 3, area.y + 3, area.width - 6, theme::kRow - 2), filter, "filter")) {
      p.filter = filter;
      p.scroll = 0;
    }
  }
  const float max_scroll = std::max(0.0f, float(l.shown.size()) * theme::kRow - l.list.height);
  if (hovered(l.list) && input_.wheel.y != 0)
    p.scroll = std::clamp(p.scroll - input_.wheel.y * 3 * theme::kRow, 0.0f, max_scroll);
  push_clip(l.list);
  for (std::size_t k = 0; k < l.shown.size(); ++k) {
    const Rect row = popup_row(p, l, k);
    if (row.y_max() < l.list.y || row.y > l.list.y_max()) continue;
    const std::string& caption = p.items[size_t(l.shown[k])];
    const std::string item_id = p.id + "#" + std::to_string(l.shown[k]);
    record(item_id, caption, row);
    press(item_id, row);  // its release picks it as the next frame begins (take_popup_pick)
    if (hovered(row)) fill(row, theme::kSelected, 3);
    text(Rect(row.x + 6, row.y, row.width - 12, row.height), fit(caption, row.width - 12));
  }
  pop_clip();
  end_layer();
  const bool escape = input_.key_down(Key::Escape);
  const bool pressed_away = input_.pressed[size_t(PointerButton::Left)] && !area.contains(pointer_) &&
                            !p.anchor.contains(pointer_);
  if (escape || pressed_away) {
    if (focus_ == p.id + "#filter") focus_.clear();
    popup_.reset();
  }
}

float Gui::begin_scroll(std::string_view id, Rect area, float content_height) {
  auto it = scrolls_.find(id);
  if (it == scrolls_.end()) it = scrolls_.emplace(std::string(id), Scroll{}).first;
  Scroll& s = it->second;
  const float max_offset = std::max(0.0f, content_height - area.height);
  if (s.want_top) {
    if (*s.want_top < s.offset) s.offset = *s.want_top;
    else if (*s.want_top + *s.want_height > s.offset + area.height) s.offset = *s.want_top + *s.want_height - area.height;
    s.want_top.reset();
  }
  if (hovered(area) && input_.wheel.y != 0) s.offset -= input_.wheel.y * 3 * theme::kRow;
  const std::string bar_id = std::string(id) + "#bar";
  if (content_height > area.height) {
    const float thumb_h = std::max(24.0f, area.height * area.height / content_height);
    const float thumb_y = area.y + (area.height - thumb_h) * (max_offset > 0 ? s.offset / max_offset : 0);
    const Rect thumb(area.x_max() - kScrollBar, thumb_y, kScrollBar - 1, thumb_h);
    if (press(bar_id, Rect(area.x_max() - kScrollBar - 2, area.y, kScrollBar + 2, area.height))) {
      s.drag_from = pointer_.y;
      s.drag_offset = s.offset;
    }
    if (holding(bar_id) && area.height > thumb_h)
      s.offset = s.drag_offset + (pointer_.y - s.drag_from) * max_offset / (area.height - thumb_h);
    fill(thumb, holding(bar_id) ? theme::kButtonDown : theme::kButton, 3);
  }
  s.offset = std::clamp(s.offset, 0.0f, max_offset);
  push_clip(Rect(area.x, area.y, area.width - (content_height > area.height ? kScrollBar + 1 : 0), area.height));
  return s.offset;
}

void Gui::end_scroll() { pop_clip(); }

void Gui::scroll_to(std::string_view id, float top, float height) {
  auto it = scrolls_.find(id);
  if (it == scrolls_.end()) it = scrolls_.emplace(std::string(id), Scroll{}).first;
  it->second.want_top = top;
  it->second.want_height = height;
}

// ---- handing the frame to the overlay ------------------------------------------------------

namespace {

Rect to_overlay(Rect r, float screen_h) { return Rect(r.x, screen_h - r.y - r.height, r.width, r.height); }

void line_quad(std::vector<OverlayVertex>& out, Vec2 a, Vec2 b, float width, Color c, float screen_h) {
  const Vec2 pa(a.x, screen_h - a.y), pb(b.x, screen_h - b.y);
  Vec2 d = pb - pa;
  const float len = d.length();
  if (len < 1e-4f) return;
  d = d * (1 / len);
  const Vec2 n(-d.y * width * 0.5f, d.x * width * 0.5f);
  GlyphAtlas& atlas = GlyphAtlas::instance();
  const Rect uv = atlas.uv_inset(atlas.solid(), 1.5f);
  const Vec2 t = uv.center();
  const OverlayVertex v0{pa + n, t, c}, v1{pa - n, t, c}, v2{pb - n, t, c}, v3{pb + n, t, c};
  out.insert(out.end(), {v0, v1, v2, v0, v2, v3});
}

}  // namespace

void Gui::flush(OverlayQueue& queue) {
  // A field that was not declared this frame lost its place (its object went): it lets go.
  if (!focus_.empty() && !focus_seen_) focus_.clear();
  if (!released_.empty()) released_.clear();
  shown_ = std::move(widgets_);
  widgets_.clear();
  texts_shown_.clear();
  for (const Cmd& c : cmds_)
    if (c.kind == Cmd::Text) texts_shown_.push_back(c.text);

  std::vector<const Cmd*> order;
  order.reserve(cmds_.size());
  for (const Cmd& c : cmds_) order.push_back(&c);
  // Layers draw above what lies under them, whenever they were declared.
  std::stable_sort(order.begin(), order.end(), [](const Cmd* a, const Cmd* b) { return a->layer < b->layer; });

  const float h = screen_.y;
  auto build = [&]() {
    std::vector<OverlayBatch> batches;
    int clip = -2;
    for (const Cmd* c : order) {
      if (batches.empty() || c->clip != clip) {
        clip = c->clip;
        OverlayBatch b;
        if (clip >= 0) {
          b.clip = true;
          b.clip_rect = to_overlay(clips_[size_t(clip)], h);
        }
        batches.push_back(std::move(b));
      }
      auto& tri = batches.back().triangles;
      const Rect area = to_overlay(c->rect, h);
      switch (c->kind) {
        case Cmd::Fill:
          if (c->radius > 0) ui_mesh::rounded(tri, area, c->radius, ui_mesh::Paint::solid(c->color));
          else ui_mesh::solid(tri, area, ui_mesh::Paint::solid(c->color));
          break;
        case Cmd::Frame: {
          const float t = c->radius;
          const auto paint = ui_mesh::Paint::solid(c->color);
          ui_mesh::solid(tri, Rect(area.x, area.y, area.width, t), paint);
          ui_mesh::solid(tri, Rect(area.x, area.y_max() - t, area.width, t), paint);
          ui_mesh::solid(tri, Rect(area.x, area.y + t, t, area.height - 2 * t), paint);
          ui_mesh::solid(tri, Rect(area.x_max() - t, area.y + t, t, area.height - 2 * t), paint);
          break;
        }
        case Cmd::Disc: ui_mesh::rounded(tri, area, c->radius, ui_mesh::Paint::solid(c->color)); break;
        case Cmd::Line: line_quad(tri, c->a, c->b, c->radius, c->color, h); break;
        case Cmd::Text: {
          TextLayoutSettings s;
          s.pixel_size = c->size;
          s.bold = c->bold;
          s.alignment = c->align;
          s.wrap = false;
          const Rect snapped(std::floor(area.x + 0.5f), std::floor(area.y + 0.5f), area.width, area.height);
          const auto layout = layout_text(decode_utf8(c->text), Rect(0, 0, snapped.width, snapped.height), s);
          const auto paint = ui_mesh::Paint::solid(c->color);
          for (const GlyphQuad& q : layout.quads) {
            Rect a = q.area;
            a.x += snapped.x;
            a.y += snapped.y;
            ui_mesh::quad(tri, a, q.uv, paint);
          }
          break;
        }
      }
    }
    return batches;
  };
  GlyphAtlas& atlas = GlyphAtlas::instance();
  const int width_before = atlas.width();
  const std::uint64_t generation_before = atlas.generation();
  auto batches = build();
  // New glyphs may have grown the atlas under the quads made before them: once every
  // glyph is in, the second build holds.
  if (atlas.width() != width_before || atlas.generation() != generation_before) batches = build();
  for (OverlayBatch& b : batches) {
    if (b.triangles.empty()) continue;
    b.image = atlas.image();
    queue.add(std::move(b));
  }
}

}  // namespace engine::editor
