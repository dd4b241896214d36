// What NavSystem runs on: the active scene's navigation mesh, Detour's crowd and the
// links between agent components and crowd agents. Internal to the navigation module.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/nav/internal/nav_mesh.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_settings.h"
#include "engine/nav/nav_system.h"

namespace engine {
class Scene;
class Transform;
}  // namespace engine

namespace engine::nav_internal {

struct AgentLink {
  NavMeshAgent* component = nullptr;
  Transform* transform = nullptr;
  int index = -1;            // in the crowd; -1 until placed on the mesh
  Vec3 written;              // where the agent last put its object
  Vec3 step_from;            // its crowd position before the last crowd step (feet)
  bool placed_once = false;  // has put its object somewhere
  // The destination as the crowd has it.
  dtPolyRef target_ref = 0;
  float target[3] = {0, 0, 0};
  bool target_clamped = false;  // moved onto the mesh from off it
  bool requested = false;       // a move request is out
  bool logged_off_mesh = false, logged_destination = false;
  std::size_t slot = 0;         // in NavWorld::agents_
};

class NavWorld {
 public:
  explicit NavWorld(NavSystem& owner);
  ~NavWorld();
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  // ---- the mesh --------------------------------------------------------------------------
  NavSystem::BuildReport build(Scene& scene);
  void drop_mesh();
  bool has_mesh() const { return mesh_ != nullptr; }
  NavMesh* mesh() const { return mesh_.get(); }
  bool built_for(const Scene* scene) const { return built_for_ == scene && attempted_; }
  const NavSystem::BuildReport& last_build() const { return report_; }
  void set_cache_override(std::filesystem::path folder) { cache_override_ = std::move(folder); }
  void set_build_threads(int threads) { build_threads_ = std::max(0, threads); }
  std::filesystem::path cache_folder(const NavSettings* settings) const;
  std::optional<Vec3> sample_position(Vec3 point, float max_distance) const;
  NavPathStatus find_path(Vec3 from, Vec3 to, float search_distance, std::vector<Vec3>* corners) const;

  // ---- agents ----------------------------------------------------------------------------
  void add_agent(NavMeshAgent& agent);
  void remove_agent(NavMeshAgent& agent);
  void adopt(Scene& scene);
  bool has_agents() const { return !agents_.empty(); }
  void update(double dt);

  // Requests made by agent components.
  bool request_destination(NavMeshAgent& agent);
  void reset_path(NavMeshAgent& agent);
  void set_velocity(NavMeshAgent& agent, Vec3 velocity);
  Vec3 velocity(const NavMeshAgent& agent) const;
  Vec3 desired_velocity(const NavMeshAgent& agent) const;
  bool warp(NavMeshAgent& agent, Vec3 position);
  bool path_pending(const NavMeshAgent& agent) const;
  bool has_path(const NavMeshAgent& agent) const;
  float remaining_distance(const NavMeshAgent& agent) const;

 private:
  float radius_of(const NavMeshAgent& a) const;
  float height_of(const NavMeshAgent& a) const;
  dtCrowdAgentParams params_for(const AgentLink& link, float braking_speed) const;
  void ensure_crowd(float radius);
  bool place(AgentLink& link, Vec3 at);
  void unplace(AgentLink& link);
  bool resolve_target(AgentLink& link, Vec3 destination);
  void send_request(AgentLink& link);
  float corner_distance(const dtCrowdAgent& ag, bool& reaches_end) const;
  void prepare_agents();
  void step_crowd(float dt);
  void write_pose(AgentLink& link, const dtCrowdAgent& ag, float blend, float dt);
  void update_status(AgentLink& link, const dtCrowdAgent& ag);

  NavSystem& owner_;
  std::unique_ptr<NavMesh> mesh_;
  BuildConfig config_;
  const Scene* built_for_ = nullptr;
  bool attempted_ = false;
  NavSystem::BuildReport report_;
  std::filesystem::path cache_override_;
  int build_threads_ = 0;

  double crowd_step_ = 1.0 / NavSettings::kDefaultCrowdRate;  // 0: every frame
  double since_step_ = 0;  // game time since the crowd last stepped
  dtCrowd* crowd_ = nullptr;
  int crowd_capacity_ = 0;
  float crowd_radius_ = 0;
  std::vector<std::unique_ptr<AgentLink>> agents_;
};

}  // namespace engine::nav_internal
