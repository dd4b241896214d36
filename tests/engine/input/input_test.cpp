// Keys give exactly -1, 0 or +1 on the named axes; SDL's keyboard, mouse and game
// controllers reach Input through the feeder with the game's conventions.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"

using namespace engine;

namespace {

// Each case gets a fresh Input, so nothing held for one key can leak into the next. Axes are read
// only after begin_frame, which latches what was reported since the frame before.
TEST(KeyAxes, ScriptedKeysGiveExactlyPlusOrMinusOne) {
  const struct {
    Key key;
    const char* axis;
    float value;
  } cases[] = {
      {Key::Left, "Horizontal", -1}, {Key::A, "Horizontal", -1}, {Key::Right, "Horizontal", 1}, {Key::D, "Horizontal", 1},
      {Key::Up, "Vertical", 1},      {Key::W, "Vertical", 1},    {Key::Down, "Vertical", -1},   {Key::S, "Vertical", -1},
      {Key::Space, "shoot", 1},
  };
  for (const auto& c : cases) {
    Input input;
    // A game pad resting slightly off centre must not blur the key's exact value.
    input.device_axis("pad", c.axis, 0.3f);
    // The pad's 0.3 is reported once and never repeated. A held key must mask it without
    // overwriting it: Left reads exactly -1, not -0.7, and after the release the axis falls back
    // to 0.3.
    input.hold_key(c.key);
    input.begin_frame();
    EXPECT_EQ(input.get_axis(c.axis), c.value) << key_name(c.key);
    input.release_key(c.key);
    input.begin_frame();
    EXPECT_FLOAT_EQ(input.get_axis(c.axis), 0.3f) << "released " << key_name(c.key);
  }
  // No pad value is reported here, so the 0 comes from the keys alone: -1 and +1 on one axis.
  Input both;
  both.hold_key(Key::Left);
  both.hold_key(Key::Right);
  both.begin_frame();
  EXPECT_EQ(both.get_axis("Horizontal"), 0.0f) << "opposite keys cancel";
}

TEST(KeyAxes, EventPumpRunsBeforeTheFrameIsLatched) {
  Input input;
  // The pump runs inside begin_frame and reports to the same Input. If it ran after the latch, W
  // would show up one frame late and both checks would fail.
  input.set_event_pump([&] { input.device_key(Key::W, true); });
  input.begin_frame();
  EXPECT_TRUE(input.get_key_down(Key::W)) << "what the pump reports counts in the same frame";
  EXPECT_EQ(input.get_axis("Vertical"), 1.0f);
}

// The cast to Sint16 narrows, so value must lie within -32768 to 32767. Fields not set here are
// zero.
SDL_Event axis_event(int which, SDL_GameControllerAxis axis, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = Uint8(axis);
  e.caxis.value = Sint16(value);
  return e;
}

// Only the event type tells a press from a release here; cbutton.state stays zero in both cases.
SDL_Event button_event(int which, SDL_GameControllerButton button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = which;
  e.cbutton.button = Uint8(button);
  return e;
}

TEST(GamePad, LeftStickDrivesTheJoystickAxesWithinMinusOneToOne) {
  // The raw range is lopsided: -32768 / 32767 is slightly below -1, so an exact -1 needs a clamp
  // or a separate scale for each side. 3000 is about 9% of full travel and must read as rest.
  const struct {
    int raw;
    float h;  // expected "H" (and minus "V" for the same raw value)
  } cases[] = {{-32768, -1}, {32767, 1}, {0, 0}, {3000, 0}, {-3000, 0}};
  for (const auto& c : cases) {
    Input input;
    SdlInputFeeder feeder(input);
    feeder.handle(axis_event(3, SDL_CONTROLLER_AXIS_LEFTX, c.raw));
    feeder.handle(axis_event(3, SDL_CONTROLLER_AXIS_LEFTY, c.raw));
    input.begin_frame();
    EXPECT_EQ(input.get_axis("H"), c.h) << c.raw;
    // For a centred stick the expected value is -0.0f, which still compares equal to 0.0f.
    EXPECT_EQ(input.get_axis("V"), -c.h) << c.raw << ": pushing the stick up (negative) drives forward";
  }
  // The stride gives 16 samples, the last at 28717; the table above covers both ends of the range.
  for (int raw = -32768; raw <= 32767; raw += 4099) {
    const float v = stick_axis_value(raw);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
  // Half travel must land mid-range. The wide band leaves room for the dead zone to shift the
  // exact value.
  EXPECT_GT(stick_axis_value(16384), 0.3f);
  EXPECT_LT(stick_axis_value(16384), 0.6f);
}

TEST(GamePad, FaceButtonAndRightTriggerShoot) {
  Input input;
  SdlInputFeeder feeder(input);
  feeder.handle(button_event(1, SDL_CONTROLLER_BUTTON_A, true));
  input.begin_frame();
  EXPECT_EQ(input.get_axis("shoot"), 1.0f);
  feeder.handle(button_event(1, SDL_CONTROLLER_BUTTON_A, false));
  // The button is released and the trigger pulled within one frame, so shoot must stay at 1 with
  // the trigger as its only source.
  feeder.handle(axis_event(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
  input.begin_frame();
  EXPECT_EQ(input.get_axis("shoot"), 1.0f);
  feeder.handle(axis_event(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
  feeder.handle(button_event(1, SDL_CONTROLLER_BUTTON_START, true));
  input.begin_frame();
  EXPECT_EQ(input.get_axis("shoot"), 0.0f);
  EXPECT_TRUE(input.get_key_down(Key::Escape)) << "Start pauses like Escape";
}

TEST(GamePad, AVirtualControllerThroughSdlSteersTheJoystickAxes) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << "no game-controller support: " << SDL_GetError();
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Event e;
  Input input;
  {
    SdlInputFeeder feeder(input);
    while (SDL_PollEvent(&e)) feeder.handle(e);
    // The poll loop above has already passed on the events queued by attaching the device, so a
    // count of zero means none of them led to an opened controller.
    if (feeder.controller_count() == 0) {
      SDL_JoystickDetachVirtual(device);
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
      GTEST_SKIP() << "SDL does not map the virtual joystick as a game controller";
    }
    // A device index can shift as devices come and go, so the stick is looked up by instance id.
    // SDL finds only joysticks that are open, and the test opens none itself, so a non-null result
    // also shows that the feeder did.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -20000);
    SDL_JoystickUpdate();
    while (SDL_PollEvent(&e)) feeder.handle(e);
    input.begin_frame();
    EXPECT_EQ(input.get_axis("H"), -1.0f);
    // -20000 is about 0.61 of full travel. With the sign flipped and a dead zone taken off, it
    // must still be clearly forward.
    EXPECT_GT(input.get_axis("V"), 0.4f);
    EXPECT_LE(input.get_axis("V"), 1.0f);
    // The stick is still pushed over when it is detached, so H returns to 0 only if unplugging
    // clears the axis.
    SDL_JoystickDetachVirtual(device);
    SDL_JoystickUpdate();
    while (SDL_PollEvent(&e)) feeder.handle(e);
    input.begin_frame();
    EXPECT_EQ(input.get_axis("H"), 0.0f) << "a controller pulled out leaves the tank alone";
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST(Keyboard, KeysTextAndPointerArriveInScreenTerms) {
  Input input;
  SdlInputFeeder feeder(input);
  // The window is half the size of the frame it shows.
  feeder.set_window_mapping(640, 360, 1280, 720);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_W;
  feeder.handle(key);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "gé");
  feeder.handle(text);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  // The frame is twice the window's size, so (100, 60) becomes (200, 120) from the top. Measured
  // from the bottom of a 720-high frame, y is 720 - 120 = 600.
  click.button.x = 100;
  click.button.y = 60;
  feeder.handle(click);
  input.begin_frame();
  EXPECT_EQ(input.get_axis("Vertical"), 1.0f);
  EXPECT_EQ(input.text_entered(), "gé");
  EXPECT_TRUE(input.pointer_pressed());
  EXPECT_EQ(input.pointer_position().x, 200.0f);
  EXPECT_EQ(input.pointer_position().y, 600.0f) << "origin at the bottom-left";
  // The event is reused with its scancode still set to W; only the type changes.
  key.type = SDL_KEYUP;
  feeder.handle(key);
  input.begin_frame();
  EXPECT_EQ(input.get_axis("Vertical"), 0.0f);
  EXPECT_EQ(key_from_scancode(SDL_SCANCODE_F12), Key::F12);
  EXPECT_EQ(key_from_scancode(SDL_SCANCODE_KP_ENTER), Key::Return);
}

}  // namespace
