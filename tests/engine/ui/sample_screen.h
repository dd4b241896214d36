// The sample settings screen that the screenshot test and the benchmark draw: a panel
// with a title, a slider with its value, a toggle pair, a drop-down, a text field and
// two buttons, over a full-screen backdrop.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/builders.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

namespace ui_test {

// Lays out one settings screen under a canvas and hands back pointers to the widgets that a caller
// drives or measures. The builder makes the panel first, then hangs title, rows and buttons under
// it at fixed offsets from the panel's edges, so a change to the panel's size moves or stretches
// them with it. The struct owns nothing: its pointers are good for as long as the canvas's objects
// live. The volume pair points at the "Max players" slider and its number.
struct SampleScreen {
  engine::Image* panel = nullptr;
  engine::Text* title = nullptr;
  engine::Slider* volume = nullptr;
  engine::Text* volume_value = nullptr;
  engine::Toggle* team = nullptr;
  engine::Toggle* single = nullptr;
  engine::Dropdown* map = nullptr;
  engine::InputField* name = nullptr;
  engine::Button* back = nullptr;
  engine::Button* play = nullptr;
};

// Hangs the label from the panel's top-left corner with its pivot at half height, so y is the
// centre line of the row. Controls placed with the same y and a pivot of 0.5 line up with it
// whatever their own heights.
inline engine::Text* row_label(engine::GameObject& panel, const std::string& name, const std::string& text, float y) {
  using namespace engine;
  Text* t = ui::make_text(panel, name, text, ui::theme().label_size, TextAnchor::MiddleLeft);
  ui::place(t->game_object(), {0, 1}, {0, 1}, {0, 0.5f}, {40, y}, {170, 36});
  t->set_color(ui::theme().text_dim);
  return t;
}

inline SampleScreen build_sample_screen(engine::GameObject& canvas) {
  using namespace engine;
  SampleScreen s;
  // Comes before the panel because later objects draw over earlier ones.
  ui::make_backdrop(canvas);
  s.panel = ui::make_panel(canvas, "Panel");
  GameObject& p = s.panel->game_object();
  ui::place_at(p, {0.5f, 0.5f}, {0, 0}, {620, 560});

  s.title = ui::make_text(p, "Title", "Host a match", ui::theme().title_size, TextAnchor::MiddleLeft, true);
  // With anchors at both sides the width is relative to the parent: 620 - 80 = 540, centred, which
  // leaves a margin of 40 on the left and right.
  ui::place(s.title->game_object(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -28}, {-80, 44});
  Text* subtitle = ui::make_text(p, "Subtitle", "Choose the map and the rules, then press Play.", 16, TextAnchor::MiddleLeft);
  ui::place(subtitle->game_object(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -74}, {-80, 24});
  subtitle->set_color(ui::theme().text_dim);
  GameObject* rule = ui::make_widget(p, "Rule");
  ui::place(*rule, {0, 1}, {1, 1}, {0.5f, 1}, {0, -112}, {-80, 1});
  rule->add_component<Image>()->set_color(Color(1, 1, 1, 0.08f));

  row_label(p, "MapLabel", "Map", -150);
  s.map = ui::make_dropdown(p, "LevelSelect", {"7-Snowy", "1-Hills", "6-Mountains", "10-Desert", "9-Forest", "Random"});
  // Starts 210 from the left and is 620 - 250 = 370 wide, so it ends at 580, on the same right
  // margin of 40.
  ui::place(s.map->game_object(), {0, 1}, {1, 1}, {0, 0.5f}, {210, -150}, {-250, 42});

  row_label(p, "PlayersLabel", "Max players", -212);
  s.volume = ui::make_slider(p, "MaxPlayersSlider", 2, 20, 12, true);
  ui::place(s.volume->game_object(), {0, 1}, {1, 1}, {0, 0.5f}, {210, -212}, {-310, 30});
  // The text is a literal that repeats the slider's starting value of 12; change the two together.
  s.volume_value = ui::make_text(p, "MaxPlayersValue", "12", ui::theme().label_size, TextAnchor::MiddleRight, true);
  ui::place(s.volume_value->game_object(), {1, 1}, {1, 1}, {1, 0.5f}, {-40, -212}, {50, 30});

  row_label(p, "ModeLabel", "Mode", -270);
  auto* group = ui::make_widget(p, "Modes")->add_component<ToggleGroup>();
  // One toggle of the pair starts on and the other off, and both join the same group so that
  // switching one affects the other.
  s.team = ui::make_toggle(p, "TeamToggle", "Teams", true, group);
  ui::place(s.team->game_object(), {0, 1}, {0, 1}, {0, 0.5f}, {210, -270}, {150, 32});
  s.single = ui::make_toggle(p, "SingleToggle", "Free for all", false, group);
  ui::place(s.single->game_object(), {0, 1}, {0, 1}, {0, 0.5f}, {380, -270}, {180, 32});

  row_label(p, "NameLabel", "Server name", -330);
  s.name = ui::make_input_field(p, "NameInput", "KV Server");
  ui::place(s.name->game_object(), {0, 1}, {1, 1}, {0, 0.5f}, {210, -330}, {-250, 42});

  Text* note = ui::make_text(p, "Note", "Bots fill the empty places. \xC3\x9C" "nicode w\xC3\xB6rks: \xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x86\x92 \xE2\x9C\x93",
                             15, TextAnchor::MiddleLeft);
  ui::place(note->game_object(), {0, 1}, {1, 1}, {0.5f, 0.5f}, {0, -390}, {-80, 24});
  note->set_color(ui::theme().placeholder);

  s.back = ui::make_button(p, "Quit", "Back", false);
  ui::place(s.back->game_object(), {0, 0}, {0, 0}, {0, 0}, {40, 36}, {170, 52});
  s.play = ui::make_button(p, "Play", "Play", true);
  ui::place(s.play->game_object(), {1, 0}, {1, 0}, {1, 0}, {-40, 36}, {220, 52});
  return s;
}

}  // namespace ui_test
