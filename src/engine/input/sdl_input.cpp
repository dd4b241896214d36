/*
 * Translates SDL events into the device calls of Input. The owner passes each event to handle,
 * which maps keys, mouse, fingers and game pads to Input's own keys, axes and bottom-left pixel
 * positions. Positions depend on the sizes last given to set_window_mapping, so it has to be
 * called again whenever the window or screen size changes. Pads are opened when they appear and
 * kept in controllers_ by instance id, which also names their axis sources, so that removal can
 * set exactly those sources back to rest.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/log/log.h"

namespace engine {

namespace {

// Gives names such as "pad3:stick". Input::device_axis tests for the "pad" prefix to recognise a
// game pad, and the id and part keep pads and their controls from overwriting each other.
std::string pad_source(int instance_id, const char* part) { return "pad" + std::to_string(instance_id) + ":" + part; }

}  // namespace

float stick_axis_value(int raw, float dead_zone) {
  // -32768 reaches a hair beyond -1: clamp so that both ends read exactly 1.
  const float v = std::clamp(float(raw) / 32767.0f, -1.0f, 1.0f);
  const float a = std::fabs(v);
  // With a dead zone of 0.2, a reading of 0.5 gives (0.5 - 0.2) / 0.8 = 0.375, so the value grows
  // from 0 without a jump. A dead zone of 1 or more returns here, before the division could fail.
  if (a <= dead_zone) return 0.0f;
  // Rescale so that the edge of the dead zone reads 0 and full deflection 1.
  return std::copysign((a - dead_zone) / (1.0f - dead_zone), v);
}

// A trigger rests at 0 and travels one way only, so there is no dead zone and anything negative
// reads 0.
float trigger_axis_value(int raw) { return std::clamp(float(raw) / 32767.0f, 0.0f, 1.0f); }

Key key_from_scancode(int scancode) {
  const auto sc = SDL_Scancode(scancode);
  // Scancodes name places on the keyboard, not printed letters, so W, A, S and D stay together on
  // other layouts.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return Key(int(Key::A) + (sc - SDL_SCANCODE_A));
  // SDL puts 0 after 9 while Key puts Num0 before Num1, so 0 cannot join this range and has its
  // own case below.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return Key(int(Key::Num1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return Key(int(Key::F1) + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_0: return Key::Num0;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    default: return Key::Unknown;
  }
}

// Picks up the pads already plugged in. A later added event for one of them does no harm, since
// controller_added skips ids it knows.
SdlInputFeeder::SdlInputFeeder(Input& input) : input_(input) {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) controller_added(i);
}

SdlInputFeeder::~SdlInputFeeder() {
  // The map owns the open handles; each is closed here or in controller_removed, which also erases
  // it.
  for (auto& [id, pad] : controllers_) SDL_GameControllerClose(pad);
}

void SdlInputFeeder::set_window_mapping(int window_width, int window_height, int screen_width, int screen_height) {
  // At least 1, so that a window of size zero cannot cause a division by zero below.
  window_width_ = std::max(window_width, 1);
  window_height_ = std::max(window_height, 1);
  scale_x_ = float(screen_width) / float(window_width_);
  scale_y_ = float(screen_height) / float(window_height_);
}

// Turns SDL's top-left origin into a bottom-left one. With a window 600 high on a screen 1200
// high, y = 100 becomes (600 - 100) * 2 = 1000.
Vec2 SdlInputFeeder::to_screen(float x, float y) const {
  return {x * scale_x_, (float(window_height_) - y) * scale_y_};
}

void SdlInputFeeder::controller_added(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  // The device index shifts as pads come and go; the instance id stays with the pad while it is
  // connected and is what its later events carry.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (controllers_.count(id)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(device_index);
  if (!pad) {
    log_error(std::string("Cannot open the game controller: ") + SDL_GetError());
    return;
  }
  controllers_[id] = pad;
  const char* name = SDL_GameControllerName(pad);
  log_info(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void SdlInputFeeder::controller_removed(int instance_id) {
  auto it = controllers_.find(instance_id);
  // Also reached for a pad that was never opened, which has nothing to close or reset.
  if (it == controllers_.end()) return;
  SDL_GameControllerClose(it->second);
  controllers_.erase(it);
  // A pad pulled out mid-turn must not leave the tank turning.
  for (const char* part : {"stick", "a", "trigger"})
    for (const char* axis : {"H", "V", "shoot"}) input_.device_axis(pad_source(instance_id, part), axis, 0);
  // The d-pad feeds the axes that the arrow keys use, not "H" and "V", so the loop above does not
  // cover it.
  input_.device_axis(pad_source(instance_id, "dpad"), "Horizontal", 0);
  input_.device_axis(pad_source(instance_id, "dpad"), "Vertical", 0);
  log_info("Game controller disconnected");
}

void SdlInputFeeder::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The system's auto-repeat is not a new press.
      if (e.key.repeat) break;
      const Key key = key_from_scancode(e.key.keysym.scancode);
      if (key != Key::Unknown) input_.device_key(key, e.type == SDL_KEYDOWN);
      break;
    }
    // Typed characters come from here rather than from key presses, so layout, shift and composed
    // characters are already applied.
    case SDL_TEXTINPUT: input_.device_text(e.text.text); break;
    case SDL_MOUSEMOTION:
      // SDL can also report a finger as a mouse; that motion is skipped because the finger events
      // below carry it.
      if (e.motion.which != SDL_TOUCH_MOUSEID) input_.device_pointer_move(to_screen(float(e.motion.x), float(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT ||
          e.button.button == SDL_BUTTON_MIDDLE) {
        // The position goes first because Input stamps the button event with the pointer's current
        // place.
        input_.device_pointer_move(to_screen(float(e.button.x), float(e.button.y)));
        const PointerButton b = e.button.button == SDL_BUTTON_LEFT    ? PointerButton::Left
                                : e.button.button == SDL_BUTTON_RIGHT ? PointerButton::Right
                                                                      : PointerButton::Middle;
        input_.device_pointer_button(b, e.type == SDL_MOUSEBUTTONDOWN);
      }
      break;
    case SDL_MOUSEWHEEL: {
      // With reversed ("natural") scrolling SDL negates the steps; this turns them back so that y
      // is again positive away from the user.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      input_.device_scroll(Vec2(float(e.wheel.x), float(e.wheel.y)) * flip);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Fingers arrive in 0..1 of the window.
      const Vec2 screen = to_screen(e.tfinger.x * float(window_width_), e.tfinger.y * float(window_height_));
      // SDL's finger ids are 64 bits wide; the remainder fits an int. Motion counts as down, so
      // only a lifted finger ends the touch.
      input_.device_touch(int(e.tfinger.fingerId % 1000000), screen, e.type != SDL_FINGERUP);
      break;
    }
    // For an added pad "which" is a device index, but for a removed one it is the instance id, as
    // in the axis and button events below.
    case SDL_CONTROLLERDEVICEADDED: controller_added(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: controller_removed(e.cdevice.which); break;
    case SDL_CONTROLLERAXISMOTION: {
      const int id = e.caxis.which;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: input_.device_axis(pad_source(id, "stick"), "H", stick_axis_value(e.caxis.value)); break;
        // SDL's stick reads positive downward; "V" is positive forward.
        case SDL_CONTROLLER_AXIS_LEFTY: input_.device_axis(pad_source(id, "stick"), "V", -stick_axis_value(e.caxis.value)); break;
        // The trigger and the A button are separate sources of "shoot": letting go of one does not
        // stop the other.
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          input_.device_axis(pad_source(id, "trigger"), "shoot", trigger_axis_value(e.caxis.value));
          break;
        default: break;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int id = e.cbutton.which;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      // Buttons reach an axis as full deflection or rest: d-pad left sends -1 when pressed and
      // zero when let go.
      const float v = down ? 1.0f : 0.0f;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: input_.device_axis(pad_source(id, "a"), "shoot", v); break;
        case SDL_CONTROLLER_BUTTON_B:
        // Sent as a key, so whatever answers Escape on the keyboard also answers these buttons.
        case SDL_CONTROLLER_BUTTON_START: input_.device_key(Key::Escape, down); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: input_.device_axis(pad_source(id, "dpad"), "Horizontal", -v); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: input_.device_axis(pad_source(id, "dpad"), "Horizontal", v); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: input_.device_axis(pad_source(id, "dpad"), "Vertical", v); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: input_.device_axis(pad_source(id, "dpad"), "Vertical", -v); break;
        default: break;
      }
      break;
    }
    default: break;
  }
}

}  // namespace engine
