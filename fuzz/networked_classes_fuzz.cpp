// Feeds random bytes to the wire readers of every networked class the game registers, as
// another peer's messages carry them: a behaviour's replicated state in its initial and its
// update form, and the arguments of each of its remote calls. The classes come from the
// class registry, so a networked behaviour added to the game is fuzzed without a change here.
// The first byte picks the class, the second what is read; the rest is the form. A class of
// this program's own, with a replicated field and a call parameter of every kind that travels,
// keeps every value decoder under the fuzzer whatever the game registers.
//
// A state form that reads back must write out again unchanged: the state written after
// reading, read into a second copy, writes the same bytes (a field that reads what it did
// not write would make peers disagree).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/replication.h"
#include "engine/core/scene.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"

namespace {

using namespace engine;
using namespace engine::net;

class WireKinds : public Behaviour {
 public:
  Replicated<bool> flag;
  Replicated<int> whole;
  Replicated<float> real;
  Replicated<double> precise;
  Replicated<std::string> text;
  Replicated<Vec2> planar;
  Replicated<Vec3> spatial;
  Replicated<Quat> turn;
  Replicated<Color> tint;
  Replicated<Handle<GameObject>> other;
  Replicated<Handle<WireKinds>> peer;
  Replicated<std::vector<int>> numbers;
  Replicated<std::vector<std::string>> words;
  void CmdEverything(bool, int, float, double, std::string, Vec2, Vec3, Quat, Color, GameObject*, WireKinds*,
                     std::vector<Vec3>, std::vector<Handle<GameObject>>) {}
  static void describe(ClassBuilder<WireKinds>& c) {
    c.replicated("flag", &WireKinds::flag)
        .replicated("whole", &WireKinds::whole)
        .replicated("real", &WireKinds::real)
        .replicated("precise", &WireKinds::precise)
        .replicated("text", &WireKinds::text)
        .replicated("planar", &WireKinds::planar)
        .replicated("spatial", &WireKinds::spatial)
        .replicated("turn", &WireKinds::turn)
        .replicated("tint", &WireKinds::tint)
        .replicated("other", &WireKinds::other)
        .replicated("peer", &WireKinds::peer)
        .replicated("numbers", &WireKinds::numbers)
        .replicated("words", &WireKinds::words)
        .command("CmdEverything", &WireKinds::CmdEverything);
  }
};

// One networked class: two copies on inactive objects (nothing of the game runs on them).
struct NetworkedClass {
  const ClassInfo* info = nullptr;
  Component* copy = nullptr;
  Component* twin = nullptr;
};

struct Classes {
  std::unique_ptr<Engine> eng;
  std::vector<NetworkedClass> all;

  Classes() {
    log_set_stderr(false);
    app::register_all_classes();
    ClassRegistry::instance().add<WireKinds>("WireKinds");
    EngineOptions o;
    o.headless = true;
    o.clock_mode = Clock::Mode::Virtual;
    eng = std::make_unique<Engine>(o);
    // A few networked objects for references in states and arguments to resolve to.
    for (int i = 0; i < 3; ++i) {
      GameObject* o = eng->scene().create_object("Networked " + std::to_string(i));
      o->add_component<NetworkIdentity>();
    }
    for (const ClassInfo* info : ClassRegistry::instance().all()) {
      if (!info->networked() || !info->can_create()) continue;
      NetworkedClass c{info};
      for (Component** slot : {&c.copy, &c.twin}) {
        GameObject* holder = eng->scene().create_object(info->name());
        holder->set_active(false);
        *slot = holder->add_component(*info);
      }
      if (c.copy && c.twin) all.push_back(c);
    }
    if (all.empty()) std::abort();  // the registry lost its networked classes
  }
};

// Made once and never destroyed: an engine belongs to its thread, whose own tables (object
// handles among them) are gone before the statics are destroyed at exit.
Classes& classes() {
  static Classes* c = new Classes;
  return *c;
}

void expect_same_state_again(NetworkedClass& c) {
  WireWriter first;
  write_state(*c.copy, first, /*initial=*/true);
  WireReader back(first.bytes());
  if (!read_state(*c.twin, back, /*initial=*/true) || !back.at_end()) std::abort();
  WireWriter second;
  write_state(*c.twin, second, /*initial=*/true);
  if (first.bytes().size() != second.bytes().size() ||
      !std::equal(first.bytes().begin(), first.bytes().end(), second.bytes().begin()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Classes& all = classes();
  NetworkedClass& c = all.all[data[0] % all.all.size()];
  const std::span<const std::uint8_t> form(data + 2, size - 2);
  const auto& calls = c.info->remote_calls();
  const std::size_t what = data[1] % (2 + calls.size());
  WireReader r(form);
  if (what < 2) {
    if (read_state(*c.copy, r, /*initial=*/what == 0)) expect_same_state_again(c);
    clear_dirty(*c.copy);
    return 0;
  }
  std::vector<Value> args;
  const OperationInfo& call = *calls[what - 2];
  if (read_call_arguments(r, call, &engine::net::network_objects(all.eng->scene()), args)) {
    // What was read must be writable again as the same call.
    WireWriter again;
    if (!write_call_arguments(again, call, args)) std::abort();
  }
  return 0;
}
