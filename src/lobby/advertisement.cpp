/*
 * Writes a match's details as colon-separated text and turns such text back into a browser
 * caption. Both directions depend on the same field order: name, tag, maximum connections, map,
 * players, minutes, seconds, then an optional mode. The caption code checks the field count and
 * tag before it reads the later fields by index.
 */
#include "lobby/advertisement.h"

#include <vector>

#include "engine/text/utf8.h"
#include "foundation/censor/censor.h"

namespace lobby {

namespace {

// Empty fields are kept, and empty text still gives one field, so the result is never empty. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return fields;
    start = colon + 1;
  }
}

// Works on decoded characters, so a two-byte "é" becomes one '?', whereas decode_ascii gives one
// for each byte.
std::string ascii_only(std::string_view utf8) {
  std::string out;
  for (char32_t c : engine::decode_utf8(utf8)) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

}  // namespace

std::string advertisement_payload(const Advertisement& ad) {
  std::string text = ad.server_name;
  text += ':';
  text += kGameTag;
  for (const std::string& field : {std::to_string(ad.max_connections), ad.map_name, std::to_string(ad.players),
                                   std::to_string(ad.minutes), std::to_string(ad.seconds)}) {
    text += ':';
    text += field;
  }
  if (const std::string mode = mode_field(ad.mode); !mode.empty()) text += ':' + mode;
  return ascii_only(text);
}

std::string map_name_of_scene(std::string_view scene) {
  const size_t first = scene.find('-');
  if (first == std::string_view::npos) return std::string(scene);
  const std::string_view rest = scene.substr(first + 1);
  return std::string(rest.substr(0, rest.find('-')));
}

std::string decode_ascii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return out;
}

EntryCaption caption_for_advertisement(std::string_view data, const foundation::Censor& filter) {
  const std::vector<std::string_view> f = split_fields(data);
  const bool tagged = f.size() >= 2 && f[1] == kGameTag;
  // Guards the indexing below: a tagged text needs seven fields before f[6] may be read, while an
  // untagged one needs only two, as just its name is shown.
  if (f.size() < 2 || (tagged && f.size() < 7))
    return {"Outdated client or Server, try updating your game", EntryLook::Outdated};
  auto text = [](std::string_view s) { return std::string(s); };
  if (!tagged) return {filter.CensorText("Outdated client or Server: " + text(f[0]), true), EntryLook::Outdated};
  if (f[5] == "0" && f[6] == "0")
    return {filter.CensorText("LAN Server: " + text(f[0]) + " Match Ended", true), EntryLook::Ended};
  // The eighth field is optional; without it the caption simply ends after the time.
  const std::string mode = f.size() >= 8 ? mode_caption(parse_mode_field(f[7])) : std::string();
  return {filter.CensorText("LAN Server: " + text(f[0]) + ", Map: " + text(f[3]) + ", Players: " + text(f[4]) + "/" +
                                text(f[2]) + ", Time Remaining: " + text(f[5]) + ":" + text(f[6]) +
                                (mode.empty() ? "" : ", " + mode),
                            true),
          EntryLook::Normal};
}

}  // namespace lobby
