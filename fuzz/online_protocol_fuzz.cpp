// Feeds random bytes to everything the online services read from strangers: the list
// service's requests (announcements, withdrawals, joins, relay asks, pages) through its
// request handler, the browser's reading of a list, the challenge datagrams, and the relay's
// TURN messages and ChannelData frames. The first byte picks the reader; whatever arrives
// gets an answer or a refusal; nothing may crash, hang or leak, and a refusal never lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/log/log.h"
#include "engine/net/turn_message.h"
#include "online/list_protocol.h"
#include "online/list_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static online::ListService* service = [] {
    engine::log_set_stderr(false);
    online::ListServiceSettings s;
    s.relay = engine::os::Endpoint{engine::os::Ipv4Address::loopback(), 3478};
    s.relay_secret = "fuzz";
    return new online::ListService(s);
  }();
  static double now = 0;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
  now += 0.25;
  switch (pick % 8) {
    case 0:
    case 1:
    case 2: {
      static const char* const kPaths[] = {"/servers", "/servers/join", "/servers/peers", "/relay"};
      engine::http::ServiceRequest r;
      r.method = pick & 0x10 ? "DELETE" : "POST";
      r.path = kPaths[(pick >> 5) & 3];
      r.body = text;
      r.peer = "127.0.0." + std::to_string(1 + (pick >> 3) % 4);
      const auto answer = service->handle(r, now);
      if (answer.status < 200 || answer.status > 599) std::abort();
      break;
    }
    case 3: {
      engine::http::ServiceRequest r;
      r.method = "GET";
      r.path = "/servers";
      const size_t eq = text.find('=');
      r.query[text.substr(0, std::min(eq, text.size()))] = eq == std::string::npos ? "" : text.substr(eq + 1);
      r.peer = "127.0.0.9";
      const auto answer = service->handle(r, now);
      if (answer.status == 200 && answer.body.empty()) std::abort();
      break;
    }
    case 4: {
      std::string error;
      online::parse_listing(text, error);
      break;
    }
    case 5: {
      // A datagram at the service's challenge socket, and the game port's reading of one.
      service->on_datagram({engine::os::Ipv4Address::loopback(), std::uint16_t(28000 + pick)}, rest);
      online::parse_challenge(rest);
      online::parse_answer(rest);
      break;
    }
    case 6: {
      if (auto m = engine::net::turn::decode(rest)) {
        m->address(engine::net::turn::attr::XorPeerAddress);
        m->error_code();
        m->text(engine::net::turn::attr::Nonce);
      }
      const std::uint8_t key[16] = {};
      engine::net::turn::integrity_holds(rest, key);
      break;
    }
    case 7: {
      if (auto frame = engine::net::turn::parse_channel_data(rest))
        if (frame->data.size() > rest.size()) std::abort();
      break;
    }
  }
  service->due_challenges(now);
  service->expire(now);
  return 0;
}
