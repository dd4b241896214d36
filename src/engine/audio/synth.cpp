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

std::vector<float> buffer(float seconds) { return std::vector<float>(std::size_t(seconds * kRate), 0.0f); }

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
  auto s = buffer(0.5f);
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
  auto s = buffer(1.9f);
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

std::vector<float> impact() {
  auto s = buffer(0.3f);
  Noise noise{0xFEEDu};
  LowPass lp;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = float(i) / kRate;
    const float f = 70.0f + 70.0f * std::exp(-t / 0.03f);
    phase += kTwoPi * f / kRate;
    const float thud = std::sin(phase) * std::exp(-t / 0.05f);
    const float dirt = lp.step(noise.next(), 2500) * std::exp(-t / 0.03f) * 1.5f;
    s[i] = (thud + dirt) * attack(t);
  }
  finish(s, 0.7f, 1.3f);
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
  auto s = buffer(0.65f);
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
  auto s = buffer(0.32f);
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
  constexpr float kBeat = 60.0f / 104.0f;
  constexpr int kBars = 8;
  auto s = std::vector<float>(std::size_t(kBars * 4 * kBeat * kRate), 0.0f);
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

}  // namespace

std::vector<float> make(std::string_view recipe) {
  if (recipe == "shot") return shot();
  if (recipe == "explosion") return explosion();
  if (recipe == "impact") return impact();
  if (recipe == "cog_pop") return cog_pop();
  if (recipe == "menu_tune") return menu_tune();
  if (recipe.size() == 5 && recipe.substr(0, 4) == "bolt" && recipe[4] >= '1' && recipe[4] <= '5')
    return bolt(recipe[4] - '0');
  return {};
}

}  // namespace engine::synth
