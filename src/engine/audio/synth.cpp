#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace engine::synth {

namespace {

constexpr float kRate = 44100.0f;
constexpr float kTwoPi = 6.28318530718f;

struct Noise {
  std::uint32_t state;
  float next() {  // white, -1..1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state) / 2147483648.0f - 1.0f;
  }
};

// A one-pole low-pass filter; the cutoff may change per sample.
struct LowPass {
  float y = 0;
  float step(float x, float cutoff_hz) {
    const float a = 1.0f - std::exp(-kTwoPi * std::max(cutoff_hz, 1.0f) / kRate);
    y += a * (x - y);
    return y;
  }
};

constexpr std::size_t samples_of(double seconds) { return std::size_t(seconds * double(kRate)); }
std::vector<float> buffer(double seconds) { return std::vector<float>(samples_of(seconds), 0.0f); }

// Lengths, seconds: the recipe table gives them before anything is made.
constexpr double kShotSeconds = 0.5, kExplosionSeconds = 1.9, kImpactSeconds = 0.7, kCogPopSeconds = 0.65,
                 kBoltSeconds = 0.32, kClickSeconds = 0.07, kEngineSeconds = 1.0, kFinishSeconds = 2.8,
                 kGameOverSeconds = 3.2;
constexpr double kMenuBeat = 60.0 / 104.0, kLevelBeat = 60.0 / 126.0;
constexpr int kTuneBars = 8;
constexpr double kMenuTuneSeconds = kTuneBars * 4 * kMenuBeat, kLevelMusicSeconds = kTuneBars * 4 * kLevelBeat;

// A few milliseconds of fade-in so that no sound starts with a click.
float attack(float t, float seconds = 0.002f) { return t < seconds ? t / seconds : 1.0f; }

// Gentle saturation, then scaled so that the loudest sample reaches `peak`.
void finish(std::vector<float>& s, float peak, float drive = 1.0f) {
  if (drive != 1.0f)
    for (float& v : s) v = std::tanh(v * drive);
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= peak / m;
  // The last few milliseconds fade out: clips end at silence.
  const std::size_t tail = std::min<std::size_t>(s.size(), std::size_t(0.004f * kRate));
  for (std::size_t i = 0; i < tail; ++i) s[s.size() - 1 - i] *= float(i) / float(tail);
}

std::vector<float> shot() {
  auto s = buffer(kShotSeconds);
  Noise noise{0x1234567u};
  LowPass crack_lp, tail_lp;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    // The thump: a falling sine, the pressure wave of the muzzle.
    const float f = 55.0f + 170.0f * std::exp(-t / 0.04f);
    phase += kTwoPi * f / kRate;
    const float body = std::sin(phase) * std::exp(-t / 0.09f);
    const float n = noise.next();
    // The crack: the highs of a short noise burst.
    const float crack = (n - crack_lp.step(n, 1500)) * std::exp(-t / 0.018f) * 0.8f;
    // The tail: darker noise that dies away.
    const float tail = tail_lp.step(n, 800) * std::exp(-t / 0.12f) * 1.2f;
    s[i] = (body + crack + tail) * attack(t);
  }
  finish(s, 0.85f, 1.6f);
  return s;
}

std::vector<float> explosion() {
  auto s = buffer(kExplosionSeconds);
  Noise noise{0xBADC0DEu}, dice{0x51515u};
  LowPass lp1, lp2, crackle_hp;
  float phase = 0, crackle = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    // Rumble: noise through two low-passes whose cutoff falls, so the blast darkens as it rolls away.
    const float cutoff = 140.0f + 2600.0f * std::exp(-t / 0.15f);
    const float rumble = lp2.step(lp1.step(noise.next(), cutoff), cutoff) * std::exp(-t / 0.55f) * 3.0f;
    // Boom: a deep falling sine.
    const float f = 38.0f + 90.0f * std::exp(-t / 0.08f);
    phase += kTwoPi * f / kRate;
    const float boom = std::sin(phase) * std::exp(-t / 0.35f) * 0.9f;
    // Crackle: sparse sharp pops of debris, thinning out.
    if ((dice.next() * 0.5f + 0.5f) < 0.0025f * std::exp(-t / 0.5f)) crackle += dice.next() * 0.9f;
    crackle *= 0.93f;
    const float pops = crackle - crackle_hp.step(crackle, 900);
    s[i] = (rumble + boom + pops) * attack(t, 0.004f);
  }
  finish(s, 0.95f, 1.8f);
  return s;
}

// A shell meeting the ground: a hard thump, a spray of earth and a short rumble after it, full
// enough to carry across a fight over the engines.
std::vector<float> impact() {
  auto s = buffer(kImpactSeconds);
  Noise noise{0xFEEDu};
  LowPass dirt_lp, rumble_lp1, rumble_lp2;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    const float f = 60.0f + 110.0f * std::exp(-t / 0.04f);
    phase += kTwoPi * f / kRate;
    const float thud = std::sin(phase) * std::exp(-t / 0.11f) * 1.2f;
    const float n = noise.next();
    const float dirt = dirt_lp.step(n, 3000) * std::exp(-t / 0.06f) * 1.6f;
    const float rumble = rumble_lp2.step(rumble_lp1.step(n, 400), 400) * std::exp(-t / 0.22f) * 2.5f;
    s[i] = (thud + dirt + rumble) * attack(t);
  }
  finish(s, 0.92f, 2.2f);
  return s;
}

// A bell-like tone: a fundamental with two inharmonic partials that die faster.
void add_chime(std::vector<float>& s, float start, float freq, float decay, float gain) {
  const std::size_t first = std::size_t(start * kRate);
  const std::size_t n = std::min(s.size() - std::min(first, s.size()), std::size_t(decay * 6 * kRate));
  for (std::size_t k = 0; k < n; ++k) {
    const float t = float(k) / kRate;
    const float v = std::sin(kTwoPi * freq * t) * std::exp(-t / decay) +
                    0.3f * std::sin(kTwoPi * freq * 2.76f * t) * std::exp(-t / (decay * 0.5f)) +
                    0.1f * std::sin(kTwoPi * freq * 5.4f * t) * std::exp(-t / (decay * 0.25f));
    s[first + k] += v * gain * attack(t);
  }
}

std::vector<float> cog_pop() {
  auto s = buffer(kCogPopSeconds);
  float phase = 0;
  for (std::size_t i = 0; i < std::size_t(0.08f * kRate); ++i) {
    const float t = float(i) / kRate;
    // The pop: a quick upward sweep.
    phase += kTwoPi * (300.0f + 600.0f * std::min(t / 0.04f, 1.0f)) / kRate;
    s[i] += std::sin(phase) * std::exp(-t / 0.03f) * attack(t) * 0.8f;
  }
  // Then a bright rising fifth.
  add_chime(s, 0.05f, 1318.5f, 0.16f, 0.5f);
  add_chime(s, 0.12f, 1975.5f, 0.2f, 0.55f);
  finish(s, 0.75f);
  return s;
}

// Metal on metal: a frequency-modulated tone with an inharmonic ratio and a falling index.
void add_clink(std::vector<float>& s, float start, float freq, float gain) {
  const std::size_t first = std::size_t(start * kRate);
  for (std::size_t k = 0; first + k < s.size(); ++k) {
    const float t = float(k) / kRate;
    const float index = 3.0f * std::exp(-t / 0.04f);
    const float v = std::sin(kTwoPi * freq * t + index * std::sin(kTwoPi * freq * 1.41f * t));
    s[first + k] += v * std::exp(-t / 0.085f) * gain * attack(t, 0.001f);
  }
}

std::vector<float> bolt(int which) {
  // Five notes of a pentatonic scale, so that a run of pickups makes a little melody.
  static const float notes[5] = {1046.5f, 1174.7f, 1318.5f, 1568.0f, 1760.0f};
  const float f = notes[std::clamp(which, 1, 5) - 1];
  auto s = buffer(kBoltSeconds);
  add_clink(s, 0.0f, f, 1.0f);
  add_clink(s, 0.045f, f * 1.5f, 0.45f);
  finish(s, 0.6f);
  return s;
}

// ---- the menu tune -------------------------------------------------------------------

float midi_hz(int note) { return 440.0f * std::pow(2.0f, float(note - 69) / 12.0f); }

struct Note {
  float beat, beats;
  int midi;
};

// Adds a note, wrapping what runs past the end to the start so that the tune loops
// without a seam.
void add_wrapped(std::vector<float>& s, float start, float seconds, const std::function<float(float)>& voice) {
  const std::size_t first = std::size_t(start * kRate);
  const std::size_t n = std::size_t(seconds * kRate);
  for (std::size_t k = 0; k < n; ++k) s[(first + k) % s.size()] += voice(float(k) / kRate);
}

std::vector<float> menu_tune() {
  constexpr float kBeat = float(kMenuBeat);
  constexpr int kBars = kTuneBars;
  auto s = buffer(kMenuTuneSeconds);
  // I - vi - IV - V twice; chords as MIDI notes, bass an octave and more below.
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const int roots[4] = {48, 45, 41, 43};
  const Note melody[] = {
      {0, 1, 76}, {1, 0.5f, 79}, {1.5f, 0.5f, 81}, {2, 1, 79}, {3, 1, 76},                          // C
      {4, 1, 72}, {5, 0.5f, 74}, {5.5f, 0.5f, 76}, {6, 2, 69},                                      // Am
      {8, 1, 77}, {9, 0.5f, 76}, {9.5f, 0.5f, 74}, {10, 1, 72}, {11, 1, 74},                        // F
      {12, 1.5f, 76}, {13.5f, 0.5f, 74}, {14, 2, 71},                                               // G
      {16, 0.5f, 72}, {16.5f, 0.5f, 76}, {17, 0.5f, 79}, {17.5f, 0.5f, 84}, {18, 1, 83}, {19, 1, 79},  // C
      {20, 1, 81}, {21, 1, 79}, {22, 1, 76}, {23, 1, 72},                                           // Am
      {24, 1, 74}, {25, 0.5f, 77}, {25.5f, 0.5f, 81}, {26, 1, 79}, {27, 1, 77},                     // F
      {28, 1, 74}, {29, 1, 71}, {30, 2, 72},                                                        // G, home
  };
  for (const Note& n : melody) {
    const float f = midi_hz(n.midi);
    const float len = n.beats * kBeat;
    // A soft mallet: quick attack, the body rings down, a gentle release after the note.
    add_wrapped(s, n.beat * kBeat, len + 0.35f, [=](float t) {
      const float env = attack(t, 0.006f) * std::exp(-t / 0.45f) * (t > len ? std::exp(-(t - len) / 0.08f) : 1.0f);
      return env * 0.32f * (std::sin(kTwoPi * f * t) + 0.25f * std::sin(kTwoPi * f * 2 * t) * std::exp(-t / 0.12f) +
                            0.08f * std::sin(kTwoPi * f * 4 * t) * std::exp(-t / 0.05f));
    });
  }
  for (int bar = 0; bar < kBars; ++bar) {
    const int c = bar % 4;
    const float start = float(bar * 4) * kBeat;
    // Pad: the chord held through the bar, slow in and out.
    for (int note : chords[c]) {
      const float f = midi_hz(note);
      const float len = 4 * kBeat;
      add_wrapped(s, start, len + 0.3f, [=](float t) {
        const float env = std::min(t / 0.12f, 1.0f) * (t > len ? std::exp(-(t - len) / 0.1f) : 1.0f);
        const float wobble = 1.0f + 0.002f * std::sin(kTwoPi * 5.0f * t);
        return env * 0.055f * (std::sin(kTwoPi * f * wobble * t) + 0.3f * std::sin(kTwoPi * f * 2.0f * t));
      });
    }
    // Bass on beats one and three.
    for (int half = 0; half < 2; ++half) {
      const float f = midi_hz(roots[c]);
      const float len = 2 * kBeat;
      add_wrapped(s, start + float(half * 2) * kBeat, len, [=](float t) {
        const float env = attack(t, 0.005f) * std::exp(-t / 0.6f) * std::min(1.0f, (len - t) / 0.05f);
        return env * 0.3f * (std::sin(kTwoPi * f * t) + 0.2f * std::sin(kTwoPi * f * 3 * t));
      });
    }
    // A soft shaker on the off-beats.
    for (int beat = 0; beat < 4; ++beat) {
      Noise noise{std::uint32_t(0x9E37u + bar * 4 + beat)};
      LowPass lp;
      add_wrapped(s, start + (float(beat) + 0.5f) * kBeat, 0.06f, [=](float t) mutable {
        const float n = noise.next();
        return (n - lp.step(n, 5000)) * std::exp(-t / 0.015f) * 0.05f;
      });
    }
  }
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= 0.6f / m;  // music sits under the effects
  return s;
}


// ---- interface, tank and level sounds ---------------------------------------------------

// A soft, short tick for buttons and toggles: a damped tone over a click of noise.
std::vector<float> click() {
  auto s = buffer(kClickSeconds);
  Noise noise{0xC11Cu};
  LowPass lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    const float n = noise.next();
    const float tone = std::sin(kTwoPi * 1650.0f * t) * std::exp(-t / 0.011f) * 0.7f;
    const float tick = (n - lp.step(n, 2500)) * std::exp(-t / 0.0025f) * 0.8f;
    const float body = std::sin(kTwoPi * 420.0f * t) * std::exp(-t / 0.02f) * 0.35f;
    s[i] = (tone + tick + body) * attack(t, 0.0006f);
  }
  finish(s, 0.5f);
  return s;
}

// The tank's engine and tracks, one second that loops without a seam: every partial
// makes a whole number of cycles in the loop, and the track clatter wraps around. The
// source's pitch follows the tank's speed.
std::vector<float> engine_loop() {
  auto s = buffer(kEngineSeconds);
  const float length = float(s.size()) / kRate;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    // A diesel's firing: a pulse train at 38 Hz (odd partials strong), throbbing 6 times a loop.
    float hum = 0;
    for (int k = 1; k <= 7; ++k) hum += std::sin(kTwoPi * 38.0f * float(k) * t) / float(k) * (k % 2 ? 1.0f : 0.55f);
    const float throb = 0.8f + 0.2f * std::sin(kTwoPi * 6.0f * t / length);
    const float whine = 0.06f * std::sin(kTwoPi * 228.0f * t);
    s[i] = hum * 0.45f * throb + whine;
  }
  // The tracks: 14 links a loop meet the sprockets with a short metallic clack.
  for (int link = 0; link < 14; ++link) {
    Noise noise{std::uint32_t(0x7A11u + link)};
    LowPass lp;
    const float pitch = 1.0f + 0.06f * float(link % 3);
    add_wrapped(s, float(link) / 14.0f * length + 0.004f * float(link % 2), 0.05f, [=](float t) mutable {
      const float n = noise.next();
      const float metal = std::sin(kTwoPi * 1250.0f * pitch * t) * 0.4f + (n - lp.step(n, 1800)) * 0.7f;
      return metal * std::exp(-t / 0.008f) * attack(t, 0.0005f) * 0.5f;
    });
  }
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= 0.55f / m;
  return s;
}

// A brassy note: odd and even partials with a bright attack and a slow vibrato.
float brass(float f, float t, float len) {
  const float env = attack(t, 0.012f) * (t < len ? 1.0f - 0.25f * std::min(t / len, 1.0f) : 0.75f * std::exp(-(t - len) / 0.12f));
  const float vib = 1.0f + 0.004f * std::sin(kTwoPi * 5.5f * t) * std::min(t / 0.25f, 1.0f);
  float v = 0;
  for (int k = 1; k <= 6; ++k) v += std::sin(kTwoPi * f * vib * float(k) * t) / float(k) * std::exp(-t * float(k - 1) * 0.6f);
  return v * env;
}

// The finish: a rising fanfare that lands on a held major chord.
std::vector<float> finish_jingle() {
  auto s = buffer(kFinishSeconds);
  const Note notes[] = {{0, 0.5f, 72}, {0.5f, 0.5f, 76}, {1, 0.5f, 79}, {1.5f, 0.5f, 76}, {2, 0.5f, 79}, {2.5f, 3.5f, 84}};
  constexpr float kStep = 0.14f;  // seconds per half beat
  for (const Note& n : notes) {
    const float f = midi_hz(n.midi), len = n.beats * kStep * 2 - 0.03f;
    const std::size_t first = samples_of(n.beat * kStep * 2);
    for (std::size_t k = 0; first + k < s.size(); ++k) s[first + k] += brass(f, float(k) / kRate, len) * 0.5f;
  }
  // The chord under the last note.
  for (int note : {60, 64, 67}) {
    const float f = midi_hz(note);
    const std::size_t first = samples_of(5 * kStep * 2);
    for (std::size_t k = 0; first + k < s.size(); ++k) s[first + k] += brass(f, float(k) / kRate, 1.1f) * 0.22f;
  }
  // A cymbal swell for the landing.
  Noise noise{0xF1A1u};
  LowPass lp;
  const std::size_t first = samples_of(5 * kStep * 2);
  for (std::size_t k = 0; first + k < s.size(); ++k) {
    const float t = float(k) / kRate, n = noise.next();
    s[first + k] += (n - lp.step(n, 6000)) * std::exp(-t / 0.5f) * 0.12f * attack(t, 0.002f);
  }
  finish(s, 0.8f, 1.2f);
  return s;
}

// Game over: four slow falling notes in a soft, hollow tone over a low drone.
std::vector<float> game_over_jingle() {
  auto s = buffer(kGameOverSeconds);
  const int notes[] = {67, 66, 65, 64};
  const float starts[] = {0.0f, 0.45f, 0.9f, 1.35f};
  const float lengths[] = {0.42f, 0.42f, 0.42f, 1.4f};
  for (int i = 0; i < 4; ++i) {
    const float f = midi_hz(notes[i] - 12);
    const std::size_t first = samples_of(starts[i]);
    for (std::size_t k = 0; first + k < s.size(); ++k) {
      const float t = float(k) / kRate;
      const float env = attack(t, 0.02f) * (t < lengths[i] ? 1.0f : std::exp(-(t - lengths[i]) / 0.15f));
      const float wah = i == 3 ? 1.0f + 0.01f * std::sin(kTwoPi * 4.0f * t) : 1.0f;
      // Odd partials falling as 1/k^2: a triangle-like, hollow voice.
      float v = 0;
      for (int h = 1; h <= 7; h += 2) v += std::sin(kTwoPi * f * wah * float(h) * t) / float(h * h);
      s[first + k] += v * env * 0.6f;
    }
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    const float env = std::min(t / 0.3f, 1.0f) * std::exp(-t / 1.6f);
    s[i] += (std::sin(kTwoPi * midi_hz(36) * t) + 0.3f * std::sin(kTwoPi * midi_hz(43) * t)) * env * 0.25f;
  }
  finish(s, 0.75f);
  return s;
}

// The music under play: a driving loop in A minor (Am - F - C - G), bass on the
// eighths, kick, snare and hats, and a lead that answers itself every four bars.
std::vector<float> level_music() {
  constexpr float kBeat = float(kLevelBeat);
  auto s = buffer(kLevelMusicSeconds);
  const int roots[4] = {45, 41, 48, 43};
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
  const Note lead[] = {
      {0, 0.5f, 69},  {0.5f, 0.5f, 72}, {1, 1, 76},   {2, 0.5f, 74}, {2.5f, 0.5f, 72}, {3, 1, 71},   // Am
      {4, 1.5f, 72},  {5.5f, 0.5f, 69}, {6, 2, 65},                                                // F
      {8, 0.5f, 67},  {8.5f, 0.5f, 72}, {9, 1, 76},   {10, 1, 79},   {11, 1, 76},                  // C
      {12, 1.5f, 74}, {13.5f, 0.5f, 71}, {14, 2, 67},                                              // G
      {16, 0.5f, 76}, {16.5f, 0.5f, 77}, {17, 1, 76}, {18, 0.5f, 74}, {18.5f, 0.5f, 72}, {19, 1, 74},  // Am
      {20, 1, 72},    {21, 1, 69},      {22, 2, 65},                                               // F
      {24, 0.5f, 64}, {24.5f, 0.5f, 67}, {25, 1, 72}, {26, 1, 76},   {27, 1, 74},                  // C
      {28, 1, 71},    {29, 1, 74},      {30, 2, 69},                                               // G, back to A
  };
  for (const Note& n : lead) {
    const float f = midi_hz(n.midi), len = n.beats * kBeat * 0.92f;
    add_wrapped(s, n.beat * kBeat, len + 0.2f, [=](float t) {
      const float env = attack(t, 0.008f) * (t > len ? std::exp(-(t - len) / 0.06f) : 1.0f - 0.3f * std::min(t / 0.4f, 1.0f));
      // A hollow square-ish lead: odd partials, softened.
      float v = 0;
      for (int h = 1; h <= 7; h += 2) v += std::sin(kTwoPi * f * float(h) * t) / float(h) * std::exp(-float(h) * 0.25f);
      return v * env * 0.16f;
    });
  }
  for (int bar = 0; bar < kTuneBars; ++bar) {
    const int c = bar % 4;
    const float start = float(bar * 4) * kBeat;
    // Bass: eighth notes on the root, the fifth on the last two.
    for (int e = 0; e < 8; ++e) {
      const float f = midi_hz(roots[c] - 12 + (e >= 6 ? 7 : 0));
      const float len = kBeat * 0.45f;
      add_wrapped(s, start + float(e) * kBeat * 0.5f, len, [=](float t) {
        const float env = attack(t, 0.004f) * std::exp(-t / 0.18f) * std::min(1.0f, (len - t) / 0.02f);
        return env * 0.32f * (std::sin(kTwoPi * f * t) + 0.35f * std::sin(kTwoPi * f * 2 * t) + 0.12f * std::sin(kTwoPi * f * 3 * t));
      });
    }
    // A soft pad holds the chord.
    for (int note : chords[c]) {
      const float f = midi_hz(note);
      const float len = 4 * kBeat;
      add_wrapped(s, start, len + 0.25f, [=](float t) {
        const float env = std::min(t / 0.2f, 1.0f) * (t > len ? std::exp(-(t - len) / 0.08f) : 1.0f);
        return env * 0.035f * (std::sin(kTwoPi * f * t) + 0.4f * std::sin(kTwoPi * f * 2.003f * t));
      });
    }
    for (int beat = 0; beat < 4; ++beat) {
      const float at = start + float(beat) * kBeat;
      // Kick on every beat: a falling sine.
      add_wrapped(s, at, 0.25f, [](float t) {
        const float f = 45.0f + 90.0f * std::exp(-t / 0.025f);
        return std::sin(kTwoPi * f * t) * std::exp(-t / 0.09f) * attack(t, 0.001f) * 0.55f;
      });
      // Snare on two and four: a tone and bright noise.
      if (beat % 2 == 1) {
        Noise noise{std::uint32_t(0x5A4Eu + bar * 4 + beat)};
        LowPass lp;
        add_wrapped(s, at, 0.2f, [=](float t) mutable {
          const float n = noise.next();
          return ((n - lp.step(n, 1200)) * std::exp(-t / 0.06f) * 0.35f + std::sin(kTwoPi * 190.0f * t) * std::exp(-t / 0.03f) * 0.2f) *
                 attack(t, 0.001f);
        });
      }
      // Hats on the eighths.
      for (int half = 0; half < 2; ++half) {
        Noise noise{std::uint32_t(0x4A75u + bar * 8 + beat * 2 + half)};
        LowPass lp;
        const float gain = half ? 0.07f : 0.045f;
        add_wrapped(s, at + float(half) * kBeat * 0.5f, 0.05f, [=](float t) mutable {
          const float n = noise.next();
          return (n - lp.step(n, 7000)) * std::exp(-t / 0.012f) * gain;
        });
      }
    }
  }
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= 0.5f / m;  // under the effects
  return s;
}

template <int N>
std::vector<float> bolt_n() {
  return bolt(N);
}

}  // namespace

const std::vector<Recipe>& recipes() {
  // In the order a background warm-up makes them: what a player hears first comes first.
  static const std::vector<Recipe> all = {
      {"click", samples_of(kClickSeconds), click},
      {"shot", samples_of(kShotSeconds), shot},
      {"impact", samples_of(kImpactSeconds), impact},
      {"engine", samples_of(kEngineSeconds), engine_loop},
      {"explosion", samples_of(kExplosionSeconds), explosion},
      {"cog_pop", samples_of(kCogPopSeconds), cog_pop},
      {"bolt1", samples_of(kBoltSeconds), bolt_n<1>},
      {"bolt2", samples_of(kBoltSeconds), bolt_n<2>},
      {"bolt3", samples_of(kBoltSeconds), bolt_n<3>},
      {"bolt4", samples_of(kBoltSeconds), bolt_n<4>},
      {"bolt5", samples_of(kBoltSeconds), bolt_n<5>},
      {"menu_tune", samples_of(kMenuTuneSeconds), menu_tune},
      {"finish", samples_of(kFinishSeconds), finish_jingle},
      {"game_over", samples_of(kGameOverSeconds), game_over_jingle},
      {"level_music", samples_of(kLevelMusicSeconds), level_music},
  };
  return all;
}

const Recipe* find(std::string_view name) {
  for (const Recipe& r : recipes())
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace engine::synth
