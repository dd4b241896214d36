// The decorative tanks of the main menu's scenery: every few seconds each picks a new
// place near where it is and drives there over the navigation mesh.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/nav/nav_mesh_agent.h"

namespace frontend {

class TankWander final : public engine::Behaviour {
 public:
  engine::Handle<engine::NavMeshAgent> agent;  // the object's own agent when not set
  int start = 0;                               // seconds before the first move

  void on_start() override;
  // A destination up to 30 m away on each horizontal axis.
  void NewPosition();

  static void describe(engine::ClassBuilder<TankWander>& c);
};

}  // namespace frontend
