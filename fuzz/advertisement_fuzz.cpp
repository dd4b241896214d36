// Feeds random bytes to the lobby's reading of a LAN advertisement, as a datagram from
// anyone on the network: the bytes as ASCII, then the browser entry's caption through the
// word filter. Whatever arrives gives a caption; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/log/log.h"
#include "foundation/censor/censor.h"
#include "lobby/advertisement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const foundation::Censor filter = [] {
    engine::log_set_stderr(false);
    return foundation::Censor();
  }();
  const std::string text = lobby::decode_ascii(std::string_view(reinterpret_cast<const char*>(data), size));
  for (unsigned char ch : text)
    if (ch >= 0x80) std::abort();  // the text a lobby reads is ASCII
  const lobby::EntryCaption caption = lobby::caption_for_advertisement(text, filter);
  if (caption.text.empty()) std::abort();  // every datagram heard is shown as something
  return 0;
}
