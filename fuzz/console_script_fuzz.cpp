// Feeds random bytes to the console as a script: the line splitter, every built-in
// command's argument checks and the script reader (line ends, byte-order mark, comments)
// against a headless engine with an input system, a scene with two objects and a store
// kept in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "engine/console/console.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/input/input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::log_set_stderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::Engine engine;
  engine.add_system(std::make_unique<engine::Input>());
  engine::GameObject* tank = engine.scene().create_object("Tank");
  engine.scene().create_object("Turret", tank);
  std::ostringstream out;
  engine::Console console(engine, out);
  std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
  console.run_script(script, "fuzz.txt");
  return 0;
}
