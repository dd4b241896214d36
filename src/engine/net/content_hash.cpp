#include "engine/net/content_hash.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/field_traits.h"
#include "engine/core/registry.h"
#include "engine/net/protocol.h"

namespace engine::net {
namespace {

// FNV-1a, 32 bits: the same on every compiler and in the browser.
class Fnv {
 public:
  void add(std::string_view text) {
    for (const char c : text) byte(static_cast<std::uint8_t>(c));
    byte(0);  // "ab" + "c" is not "a" + "bc"
  }
  void add(std::int64_t value) { add(std::to_string(value)); }
  std::uint32_t value() const { return h_; }

 private:
  void byte(std::uint8_t b) { h_ = (h_ ^ b) * 16777619u; }
  std::uint32_t h_ = 2166136261u;
};

// A type by its kind (never a compiler's name for a C++ class).
void add_type(Fnv& h, const TypeDesc& t) {
  h.add(to_string(t.type));
  if (t.asset_kind) h.add(t.asset_kind);
  if (t.element) add_type(h, *t.element);
}

}  // namespace

std::uint32_t content_hash(const ClassRegistry& registry) {
  std::vector<const ClassInfo*> networked;
  for (const ClassInfo* c : registry.all())
    if (c->networked()) networked.push_back(c);
  // By name: the order in which a program registers its classes is its own.
  std::sort(networked.begin(), networked.end(), [](const ClassInfo* a, const ClassInfo* b) { return a->name() < b->name(); });
  Fnv h;
  h.add(std::int64_t{kProtocolVersion});
  for (const ClassInfo* c : networked) {
    h.add(c->name());
    for (const FieldInfo* f : c->replicated_fields()) {
      h.add(f->name);
      add_type(h, f->type);
    }
    for (const OperationInfo* call : c->remote_calls()) {
      h.add(call->name);
      h.add(std::int64_t{call->remote_id});
      h.add(static_cast<std::int64_t>(call->remote));
      h.add(std::int64_t{call->channel});
      for (const TypeDesc& p : call->params) add_type(h, p);
    }
  }
  return h.value();
}

std::uint32_t connect_code() { return content_hash(ClassRegistry::instance()); }

}  // namespace engine::net
