/*
 * Joins a scene's navigation mesh to a Detour crowd that moves its agents, and answers point and
 * path queries on that mesh. A build hashes the settings and geometry, then loads the mesh cached
 * under that hash or makes a new one. Each frame, update() sizes the crowd, puts waiting agents on
 * it, advances it in fixed steps and writes blended poses to the transforms. The link held for
 * each agent outlives its place on the crowd, so an agent can be taken off and put back with its
 * destination intact. A crowd index of -1 means off the crowd, and code that touches a crowd agent
 * checks for that first.
 */
#include "engine/nav/internal/nav_world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/nav/internal/nav_mesh_cache.h"
#include "engine/nav/nav_settings.h"

namespace engine::nav_internal {

namespace {

constexpr std::uint32_t kBuildFormat = 1;  // bump when the build changes, so old caches go

// Obstacle-avoidance presets for Low, Medium, Good, High (crowd slots 0 to 3).
void set_avoidance_presets(dtCrowd& crowd) {
  const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 2, 3};
  for (int i = 0; i < 4; ++i) {
    // Starts from the crowd's own slot 0 values, so settings not assigned below keep what Detour
    // gave them.
    dtObstacleAvoidanceParams p = *crowd.getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = divs[i];
    p.adaptiveRings = rings[i];
    p.adaptiveDepth = depth[i];
    crowd.setObstacleAvoidanceParams(i, &p);
  }
}

// The states in which Detour has accepted a target but not yet settled on a path; path_pending()
// and has_path() both rely on this grouping.
bool pending_state(unsigned char state) {
  return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// Height is left out, so a destination given somewhat above or below the walkable surface does not
// count as being off the mesh.
float horizontal_distance(const float* a, Vec3 b) {
  const float dx = a[0] - b.x, dz = a[2] - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Null settings leave the struct's defaults. With those, the cell size is 0.5 * 0.5 = 0.25 and the
// cell height is the smaller of 0.125 and half the climb, 0.2, so 0.125.
BuildConfig config_from(const NavSettings* s) {
  BuildConfig c;
  if (s) {
    c.agent_radius = s->agent_radius();
    c.agent_height = s->agent_height();
    c.agent_climb = s->agent_climb();
    c.agent_slope = s->agent_slope();
    c.tile_size = s->tile_size();
    c.min_region_area = s->min_region_area();
  }
  c.cell_size = s && s->cell_size() > 0 ? s->cell_size() : std::clamp(c.agent_radius * 0.5f, 0.05f, 2.0f);
  float ch = c.cell_size * 0.5f;
  // Keeps a cell no taller than half the climb, so a climbable step spans at least two cells
  // unless the 0.02 floor below or an explicit setting wins.
  if (c.agent_climb > 0) ch = std::min(ch, c.agent_climb * 0.5f);
  c.cell_height = s && s->cell_height() > 0 ? s->cell_height() : std::max(ch, 0.02f);
  return c;
}

}  // namespace

NavWorld::NavWorld(NavSystem& owner) : owner_(owner) {}

NavWorld::~NavWorld() {
  // The components may live longer than this object, so their pointers back into it are cleared.
  // The crowd is a raw Detour allocation and has to be freed by hand.
  for (auto& link : agents_) {
    link->component->link_ = nullptr;
    link->component->system_ = nullptr;
  }
  if (crowd_) dtFreeCrowd(crowd_);
}

// ---- the mesh ----------------------------------------------------------------------------

std::filesystem::path NavWorld::cache_folder(const NavSettings* settings) const {
  // The first source that yields a folder wins: override, scene settings, engine profile, then the
  // environment. An empty result means build() neither reads nor writes a cache.
  if (!cache_override_.empty()) return cache_override_;
  if (settings && !settings->cache_folder().empty()) return settings->cache_folder();
  if (owner_.has_engine() && !owner_.engine().options().profile_dir.empty())
    return owner_.engine().options().profile_dir / "cache" / "navmesh";
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "ironcog" / "navmesh";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / "ironcog" / "navmesh";
  return {};
}

NavSystem::BuildReport NavWorld::build(Scene& scene) {
  const auto start = std::chrono::steady_clock::now();
  // The old mesh goes before anything else, so a build that fails leaves no mesh rather than one
  // belonging to earlier geometry.
  drop_mesh();
  const NavSettings* settings = scene.find_component<NavSettings>();
  config_ = config_from(settings);
  const int rate = settings ? settings->crowd_rate() : NavSettings::kDefaultCrowdRate;
  // A rate of 50 gives steps of 0.02 s. A rate of 0 or less stores 0, which update() takes as one
  // step per frame of whatever length the frame had.
  crowd_step_ = rate > 0 ? 1.0 / rate : 0;
  since_step_ = 0;
  const NavGeometry geometry = collect_geometry(scene, settings ? settings->layer_mask() : -1);
  Hasher hasher;
  // The format number, settings and raw geometry bytes all feed the hash, so a change to one of
  // them leads to another cache file. Anything new that affects the build must be added here, or
  // stale meshes would be loaded.
  hasher.add_value(kBuildFormat);
  config_.add_to(hasher);
  hasher.add(geometry.vertices.data(), geometry.vertices.size() * sizeof(float));
  hasher.add(geometry.triangles.data(), geometry.triangles.size() * sizeof(int));
  const std::uint64_t hash = hasher.value();

  report_ = {};
  const std::filesystem::path folder = cache_folder(settings);
  // With no geometry the path stays empty, which skips both the load and the save.
  if (!folder.empty() && !geometry.empty()) report_.cache_file = cache_file_for(folder, scene.name(), hash);
  if (!report_.cache_file.empty()) {
    std::string error;
    mesh_ = load_cached_mesh(report_.cache_file, hash, error);
    // A missing file leaves the error empty and is the normal first run, so only an unreadable
    // file is logged. Either way the null mesh leads to the build below.
    if (!mesh_ && !error.empty())
      log_error("Navigation mesh cache " + report_.cache_file.string() + " " + error + "; building the mesh again");
    report_.from_cache = mesh_ != nullptr;
  }
  if (!mesh_ && !geometry.empty()) {
    std::string error;
    mesh_ = build_nav_mesh(geometry, config_, build_threads_, error);
    if (!mesh_) {
      log_error("Navigation mesh of scene \"" + scene.name() + "\" cannot be built: " + error);
    } else if (!report_.cache_file.empty() && !save_cached_mesh(*mesh_, report_.cache_file, hash, error)) {
      log_error("Navigation mesh cache " + report_.cache_file.string() + " " + error);
    }
  }
  if (geometry.empty()) log_info("Scene \"" + scene.name() + "\" has no static geometry to walk on; agents stay put");
  built_for_ = &scene;
  // Set even when no mesh came out, so request_destination() can tell a failed build from one that
  // has not run yet.
  attempted_ = true;
  report_.ok = mesh_ != nullptr;
  if (mesh_) {
    report_.tiles = mesh_->tile_count();
    report_.polygons = mesh_->polygon_count();
  }
  report_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report_;
}

// Order matters: agents leave the crowd while it still exists, and the crowd is freed before the
// mesh it was initialised with. Links and destinations stay, so agents return once a new mesh is
// there.
void NavWorld::drop_mesh() {
  for (auto& link : agents_) unplace(*link);
  if (crowd_) dtFreeCrowd(crowd_);
  crowd_ = nullptr;
  crowd_capacity_ = 0;
  crowd_radius_ = 0;
  mesh_.reset();
  built_for_ = nullptr;
  attempted_ = false;
}

std::optional<Vec3> NavWorld::sample_position(Vec3 point, float max_distance) const {
  // Writing the test as !(max_distance > 0) also rejects NaN, which a plain <= 0 would let
  // through.
  if (!mesh_ || !point.is_finite() || !(max_distance > 0)) return std::nullopt;
  const float extents[3] = {max_distance, max_distance, max_distance};
  dtPolyRef ref = 0;
  float nearest[3];
  mesh_->query().findNearestPoly(&point.x, extents, &mesh_->filter(), &ref, nearest);
  if (!ref) return std::nullopt;
  const Vec3 p(nearest[0], nearest[1], nearest[2]);
  // Detour searches a box, whose corners lie further away than max_distance. With 2 m, a hit
  // offset by 1.5 on both x and z is 2.12 m away and is refused here.
  if ((p - point).length() > max_distance) return std::nullopt;
  return p;
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls that chain
// into straight corners if the caller wants them. The corners are cleared first, so an Invalid
// result leaves them empty.
NavPathStatus NavWorld::find_path(Vec3 from, Vec3 to, float search_distance, std::vector<Vec3>* corners) const {
  if (corners) corners->clear();
  if (!mesh_ || !from.is_finite() || !to.is_finite() || !(search_distance > 0)) return NavPathStatus::Invalid;
  const dtNavMeshQuery& q = mesh_->query();
  const float extents[3] = {search_distance, search_distance, search_distance};
  dtPolyRef start = 0, end = 0;
  float start_at[3], end_at[3];
  q.findNearestPoly(&from.x, extents, &mesh_->filter(), &start, start_at);
  q.findNearestPoly(&to.x, extents, &mesh_->filter(), &end, end_at);
  if (!start || !end) return NavPathStatus::Invalid;
  constexpr int kMaxPolys = 2048;
  std::vector<dtPolyRef> polys(kMaxPolys);
  int count = 0;
  const dtStatus status = q.findPath(start, end, start_at, end_at, &mesh_->filter(), polys.data(), &count, kMaxPolys);
  if (dtStatusFailed(status) || count == 0) return NavPathStatus::Invalid;
  float reached[3] = {end_at[0], end_at[1], end_at[2]};
  // Detour also succeeds when the goal cannot be reached, returning the way to the closest polygon
  // it found. Checking the last polygon and the partial flag tells the two apart.
  const bool whole = polys[size_t(count - 1)] == end && !dtStatusDetail(status, DT_PARTIAL_RESULT);
  // On a partial path the goal lies outside the last polygon, so the corners have to end at the
  // point of that polygon nearest to it.
  if (!whole) q.closestPointOnPoly(polys[size_t(count - 1)], end_at, reached, nullptr);
  if (corners) {
    std::vector<float> points(size_t(kMaxPolys) * 3);
    int n = 0;
    q.findStraightPath(start_at, reached, polys.data(), count, points.data(), nullptr, nullptr, &n, kMaxPolys);
    for (int i = 0; i < n; ++i) corners->emplace_back(points[size_t(i) * 3], points[size_t(i) * 3 + 1], points[size_t(i) * 3 + 2]);
  }
  // The end polygon reached, and the goal on it (not merely the nearest polygon far away).
  const bool on_goal = Vec3::distance(Vec3(end_at[0], end_at[1], end_at[2]), to) <= search_distance;
  // A Partial result still comes with usable corners, leading as near to the goal as the path
  // gets.
  return whole && on_goal ? NavPathStatus::Complete : NavPathStatus::Partial;
}

// ---- agents ------------------------------------------------------------------------------

float NavWorld::radius_of(const NavMeshAgent& a) const { return a.radius() > 0 ? a.radius() : config_.agent_radius; }
// An agent without a height of its own takes the one the mesh was built for, as it does with the
// radius.
float NavWorld::height_of(const NavMeshAgent& a) const { return a.height() > 0 ? a.height() : config_.agent_height; }

// Only registers the agent; prepare_agents() puts it on the crowd later. The link sits on the
// heap, so the component's pointer to it stays valid when the vector grows or swaps entries.
void NavWorld::add_agent(NavMeshAgent& agent) {
  if (agent.link_) return;
  auto link = std::make_unique<AgentLink>();
  link->component = &agent;
  link->transform = &agent.transform();
  link->slot = agents_.size();
  agent.link_ = link.get();
  agents_.push_back(std::move(link));
}

void NavWorld::remove_agent(NavMeshAgent& agent) {
  AgentLink* link = agent.link_;
  if (!link) return;
  unplace(*link);
  agent.link_ = nullptr;
  const size_t slot = link->slot;
  // The last link fills the gap, so removal needs no shifting. With five agents, removing slot 1
  // moves slot 4 there, and its stored slot must become 1 or its own removal would hit the wrong
  // entry.
  if (slot + 1 != agents_.size()) {
    std::swap(agents_[slot], agents_.back());
    agents_[slot]->slot = slot;
  }
  agents_.pop_back();
}

void NavWorld::adopt(Scene& scene) {
  for (NavMeshAgent* a : scene.find_components<NavMeshAgent>(false))
    if (a->is_active_and_enabled() && !a->link_) {
      // The owner is set along with the link; the destructor clears the two together.
      a->system_ = &owner_;
      add_agent(*a);
    }
}

// The speed is passed in rather than read from the agent, so step_crowd() can lower it for braking
// or stopping without touching the component's setting.
dtCrowdAgentParams NavWorld::params_for(const AgentLink& link, float speed) const {
  const NavMeshAgent& a = *link.component;
  dtCrowdAgentParams p{};
  p.radius = radius_of(a);
  p.height = height_of(a);
  p.maxAcceleration = a.acceleration();
  p.maxSpeed = speed;
  // Neighbours within 8 radii are steered around; the path is straightened 20 radii ahead.
  p.collisionQueryRange = p.radius * 8.0f;
  p.pathOptimizationRange = p.radius * 20.0f;
  p.separationWeight = 2.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
  if (a.obstacle_avoidance() != ObstacleAvoidance::None) {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // The enum counts None as 0, while the presets fill crowd slots from 0, hence the minus one:
    // Low, 1, uses slot 0.
    p.obstacleAvoidanceType = static_cast<unsigned char>(int(a.obstacle_avoidance()) - 1);
  }
  return p;
}

void NavWorld::ensure_crowd(float radius) {
  if (!mesh_) return;
  const int wanted = int(agents_.size());
  // A Detour crowd has its capacity and largest radius fixed at init, so exceeding either one
  // means making a new crowd.
  if (crowd_ && wanted <= crowd_capacity_ && radius <= crowd_radius_) return;
  // A new crowd: every agent is put back on it from where its object stands.
  for (auto& link : agents_) unplace(*link);
  if (crowd_) dtFreeCrowd(crowd_);
  // Doubling keeps rebuilds rare as agents arrive: 10 agents get 64 places, 40 get 80. Neither
  // capacity nor radius shrinks until drop_mesh() resets them.
  crowd_capacity_ = std::max({64, crowd_capacity_, wanted * 2});
  crowd_radius_ = std::max({radius, crowd_radius_, config_.agent_radius});
  crowd_ = dtAllocCrowd();
  if (!crowd_->init(crowd_capacity_, crowd_radius_, &mesh_->mesh())) {
    log_error("Navigation: the crowd of " + std::to_string(crowd_capacity_) + " agents cannot be set up");
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return;
  }
  // The crowd searches with its own filter, so it takes the mesh's include flags to walk the same
  // polygons as the queries here.
  crowd_->getEditableFilter(0)->setIncludeFlags(mesh_->filter().getIncludeFlags());
  set_avoidance_presets(*crowd_);
}

// Expects the point at the agent's feet, so callers subtract the base offset first. On false the
// agent stays off the crowd, and prepare_agents() tries again on later frames.
bool NavWorld::place(AgentLink& link, Vec3 at) {
  if (!mesh_ || !crowd_ || !at.is_finite()) return false;
  const NavMeshAgent& a = *link.component;
  const float r = radius_of(a);
  // Half sizes of the search box. A radius of 0.5 and a height of 2 give 1 m sideways and 2 m up
  // and down; the minimums keep small agents from missing the mesh narrowly.
  const float extents[3] = {std::max(2 * r, 1.0f), std::max(height_of(a), 2.0f), std::max(2 * r, 1.0f)};
  dtPolyRef ref = 0;
  float nearest[3];
  mesh_->query().findNearestPoly(&at.x, extents, &mesh_->filter(), &ref, nearest);
  if (!ref) {
    // Logged once per spell off the mesh, since this runs again each frame while the agent waits;
    // a successful placement rearms it.
    if (!link.logged_off_mesh)
      log_error("NavMeshAgent on " + a.name() + ": its position " + to_string(at) +
                " is not on the navigation mesh; it waits until it is");
    link.logged_off_mesh = true;
    return false;
  }
  const dtCrowdAgentParams params = params_for(link, a.speed());
  link.index = crowd_->addAgent(nearest, &params);
  if (link.index < 0) return false;
  // The blend starts here, so frames before the first step show the agent standing where it was
  // placed.
  link.step_from = Vec3(nearest[0], nearest[1], nearest[2]);
  link.logged_off_mesh = false;
  // A new crowd agent has no target, so the destination kept on the component is resolved and
  // requested again.
  if (a.has_destination_) {
    if (resolve_target(link, a.destination_)) send_request(link);
    else link.component->status_ = NavPathStatus::Invalid;
  }
  return true;
}

// May be called on a link that is already off the crowd. Clearing requested stops update_status()
// from judging the agent until a new request is sent.
void NavWorld::unplace(AgentLink& link) {
  if (link.index >= 0 && crowd_) crowd_->removeAgent(link.index);
  link.index = -1;
  link.requested = false;
}

bool NavWorld::resolve_target(AgentLink& link, Vec3 destination) {
  if (!mesh_) return false;
  const NavMeshAgent& a = *link.component;
  const float r = radius_of(a);
  const float near[3] = {std::max(2 * r, 1.0f), std::max(height_of(a), 2.0f), std::max(2 * r, 1.0f)};
  dtPolyRef ref = 0;
  float nearest[3];
  mesh_->query().findNearestPoly(&destination.x, near, &mesh_->filter(), &ref, nearest);
  // Small gaps from the cell grid are tolerated: with 0.25 m cells the limit is 0.5 m. Beyond it
  // the target counts as clamped, and the status can then be no better than Partial.
  bool clamped = ref && horizontal_distance(nearest, destination) > std::max(0.1f, 2 * config_.cell_size);
  if (!ref) {
    // Off the mesh: look further and further for the nearest point on it, at last in a
    // box that holds the whole mesh.
    float whole = 1.0f;
    // The furthest the destination is from either bound on any axis, plus 1 m. For x = 500 and a
    // mesh from 0 to 100, that axis gives 501.
    for (int axis = 0; axis < 3; ++axis)
      whole = std::max({whole, std::fabs((&destination.x)[axis] - mesh_->bmin[axis]) + 1.0f,
                        std::fabs((&destination.x)[axis] - mesh_->bmax[axis]) + 1.0f});
    for (float reach : {8.0f, 32.0f, 128.0f, whole}) {
      const float far[3] = {reach, std::max(reach, near[1]), reach};
      mesh_->query().findNearestPoly(&destination.x, far, &mesh_->filter(), &ref, nearest);
      // Stops as soon as a box already covers the whole mesh: if whole is 20, the 32 m try is the
      // last.
      if (ref || reach >= whole) break;
    }
    clamped = true;
  }
  if (!ref) return false;
  // The link is written only on success, so a failed lookup leaves the former target in place.
  link.target_ref = ref;
  std::copy(nearest, nearest + 3, link.target);
  link.target_clamped = clamped;
  if (clamped && !link.logged_destination) {
    log_error("NavMeshAgent on " + a.name() + ": destination " + to_string(destination) +
              " is off the navigation mesh; it heads for the nearest point " +
              to_string(Vec3(nearest[0], nearest[1], nearest[2])));
    link.logged_destination = true;
  }
  return true;
}

void NavWorld::send_request(AgentLink& link) {
  if (link.index < 0 || !crowd_) return;
  crowd_->requestMoveTarget(link.index, link.target_ref, link.target);
  link.requested = true;
}

bool NavWorld::request_destination(NavMeshAgent& agent) {
  AgentLink* link = agent.link_;
  // An agent not yet on the crowd has its destination accepted, unless a build was tried and left
  // no mesh; place() sends the request later.
  if (!link || link->index < 0) return !attempted_ || mesh_ != nullptr;  // settled once it is placed
  if (!resolve_target(*link, agent.destination_)) {
    agent.status_ = NavPathStatus::Invalid;
    return false;
  }
  send_request(*link);
  return true;
}

void NavWorld::reset_path(NavMeshAgent& agent) {
  AgentLink* link = agent.link_;
  if (!link || link->index < 0 || !crowd_) return;
  crowd_->resetMoveTarget(link->index);
  link->requested = false;
}

void NavWorld::set_velocity(NavMeshAgent& agent, Vec3 v) {
  AgentLink* link = agent.link_;
  if (!link || link->index < 0 || !crowd_) return;
  dtCrowdAgent* ag = crowd_->getEditableAgent(link->index);
  // Code takes over the motion from where the agent is seen, not from where the crowd's
  // last step has already taken it.
  if (link->placed_once) {
    // The crowd may be ahead of the blended pose on screen, so its agent is moved back along the
    // mesh to the last written position, less the base offset. Position and blend start are then
    // taken from the corridor, which keeps them on the mesh.
    const Vec3 seen = link->written - Vec3(0, agent.base_offset(), 0);
    ag->corridor.movePosition(&seen.x, &mesh_->query(), &mesh_->filter());
    dtVcopy(ag->npos, ag->corridor.getPos());
    link->step_from = Vec3(ag->npos[0], ag->npos[1], ag->npos[2]);
  }
  dtVcopy(ag->vel, &v.x);
  dtVcopy(ag->nvel, &v.x);
}

Vec3 NavWorld::velocity(const NavMeshAgent& agent) const {
  const AgentLink* link = agent.link_;
  if (!link || link->index < 0 || !crowd_) return {};
  const dtCrowdAgent* ag = crowd_->getAgent(link->index);
  return {ag->vel[0], ag->vel[1], ag->vel[2]};
}

// The velocity the crowd wants for following the path, before avoidance and acceleration limits
// shape the actual one.
Vec3 NavWorld::desired_velocity(const NavMeshAgent& agent) const {
  const AgentLink* link = agent.link_;
  if (!link || link->index < 0 || !crowd_) return {};
  const dtCrowdAgent* ag = crowd_->getAgent(link->index);
  return {ag->dvel[0], ag->dvel[1], ag->dvel[2]};
}

bool NavWorld::warp(NavMeshAgent& agent, Vec3 position) {
  AgentLink* link = agent.link_;
  if (!link || !mesh_ || !crowd_) return false;
  unplace(*link);
  // On failure the transform is untouched and the agent is off the crowd, to be picked up again
  // from where its object stands.
  if (!place(*link, position - Vec3(0, agent.base_offset(), 0))) return false;
  const dtCrowdAgent* ag = crowd_->getAgent(link->index);
  link->transform->set_position({ag->npos[0], ag->npos[1] + agent.base_offset(), ag->npos[2]});
  // Recording the new position keeps prepare_agents() from taking the warp for an outside move and
  // placing the agent a second time.
  link->written = link->transform->position();
  link->placed_once = true;
  return true;
}

bool NavWorld::path_pending(const NavMeshAgent& agent) const {
  if (!agent.has_destination_) return false;
  const AgentLink* link = agent.link_;
  // A destination waiting for the agent to be placed also counts as pending, unless it has already
  // been found Invalid.
  if (!link || link->index < 0 || !crowd_) return agent.status_ != NavPathStatus::Invalid;
  return pending_state(crowd_->getAgent(link->index)->targetState);
}

bool NavWorld::has_path(const NavMeshAgent& agent) const {
  const AgentLink* link = agent.link_;
  if (!agent.has_destination_ || !link || link->index < 0 || !crowd_) return false;
  const unsigned char state = crowd_->getAgent(link->index)->targetState;
  return state == DT_CROWDAGENT_TARGET_VALID || pending_state(state);
}

// Adds up the way from the agent through the corners the crowd currently holds. These are only the
// next few, so the sum is the full remaining distance only when reaches_end comes back true; with
// no corners it is 0 and false.
float NavWorld::corner_distance(const dtCrowdAgent& ag, bool& reaches_end) const {
  float d = 0;
  const float* from = ag.npos;
  for (int i = 0; i < ag.ncorners; ++i) {
    d += dtVdist(from, &ag.cornerVerts[i * 3]);
    from = &ag.cornerVerts[i * 3];
  }
  reaches_end = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
  return d;
}

float NavWorld::remaining_distance(const NavMeshAgent& agent) const {
  if (!agent.has_destination_) return 0;
  // Infinity keeps a check such as "remaining below stopping distance" from reporting arrival
  // before the path is known.
  if (path_pending(agent)) return std::numeric_limits<float>::infinity();
  const AgentLink* link = agent.link_;
  if (!link || link->index < 0 || !crowd_ || !mesh_) return 0;
  const dtCrowdAgent* ag = crowd_->getAgent(link->index);
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return 0;
  // Exact when the path's end is among the next corners; beyond them, the straight
  // line from the last corner to the end (the way can only be longer).
  bool reaches_end = false;
  float d = corner_distance(*ag, reaches_end);
  if (!reaches_end) d += dtVdist(ag->ncorners > 0 ? &ag->cornerVerts[(ag->ncorners - 1) * 3] : ag->npos, ag->corridor.getTarget());
  return d;
}

void NavWorld::update_status(AgentLink& link, const dtCrowdAgent& ag) {
  NavMeshAgent& a = *link.component;
  if (!a.has_destination_ || !link.requested) return;
  if (ag.targetState == DT_CROWDAGENT_TARGET_VALID) {
    const bool reached = ag.corridor.getLastPoly() == link.target_ref && !link.target_clamped;
    a.status_ = reached ? NavPathStatus::Complete : NavPathStatus::Partial;
  } else if (ag.targetState == DT_CROWDAGENT_TARGET_FAILED) {
    a.status_ = NavPathStatus::Invalid;
  }
}

void NavWorld::write_pose(AgentLink& link, const dtCrowdAgent& ag, float blend, float dt) {
  NavMeshAgent& a = *link.component;
  Transform& t = *link.transform;
  // The turn is worked out first and the pose written once: the rotation does not
  // depend on the position, and a single write re-derives the world pose (and the
  // poses of the parts the tank carries) once instead of twice.
  std::optional<Quat> turned;
  if (a.update_rotation()) {
    const Vec3 v(ag.vel[0], 0, ag.vel[2]);
    // Below 0.1 m/s (0.01 squared) the direction is mostly noise, so the agent keeps its heading.
    if (v.sqr_length() > 0.01f) {
      const Quat r = t.rotation();
      const Vec3 f = r * Vec3::forward();
      // The signed turn from facing to moving, about the vertical, in (-180, 180].
      float delta = std::atan2(f.z * v.x - f.x * v.z, f.x * v.x + f.z * v.z) * kRad2Deg;
      // The turn allowed in this frame. At 120 degrees per second and 1/60 s that is 2, so an
      // agent facing +z and moving along +x has a delta of 90 cut to 2.
      const float most = a.angular_speed() * dt;
      delta = std::clamp(delta, -most, most);
      if (std::fabs(delta) > 1e-4f) turned = Quat::angle_axis(delta, Vec3::up()) * r;
    }
  }
  if (a.update_position()) {
    const Vec3 stepped(ag.npos[0], ag.npos[1], ag.npos[2]);
    // For a step from x = 1.0 to 1.2, a blend of 0.25 shows 1.05.
    const Vec3 feet = blend >= 1 ? stepped : link.step_from + (stepped - link.step_from) * blend;
    const Vec3 p = feet + Vec3(0, a.base_offset(), 0);
    if (turned) t.set_pose(p, *turned);
    else t.set_position(p);
  } else if (turned) {
    t.set_rotation(*turned);
  }
  // Read back from the transform even when the position is not driven here, so the next comparison
  // sees only moves made after this point.
  link.written = t.position();
  link.placed_once = true;
}

// Puts agents on the crowd (new ones, and those moved by code since the last frame).
void NavWorld::prepare_agents() {
  for (auto& owned : agents_) {
    AgentLink& link = *owned;
    NavMeshAgent& a = *link.component;
    const Vec3 here = link.transform->position();
    // The limit is a squared length, so moves under 1 mm are ignored as rounding.
    if (link.index >= 0 && link.placed_once && (here - link.written).sqr_length() > 1e-6f) {
      unplace(link);  // moved by code: picked up where it now stands
    }
    if (link.index < 0) place(link, here - Vec3(0, a.base_offset(), 0));
  }
}

void NavWorld::step_crowd(float dt) {
  for (auto& owned : agents_) {
    AgentLink& link = *owned;
    if (link.index < 0) continue;
    NavMeshAgent& a = *link.component;
    const dtCrowdAgent* ag = crowd_->getAgent(link.index);
    float speed = a.speed();
    // A stopped agent stays on the crowd with its target, only with a top speed of 0, so it can go
    // on along the same path later.
    if (a.is_stopped()) {
      speed = 0;
    } else if (a.has_destination_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
      // Brake so as to stop at the stopping distance.
      bool reaches_end = false;
      const float left = corner_distance(*ag, reaches_end) - a.stopping_distance();
      // From v * v = 2 * a * d: with acceleration 8 and 1 m left, the speed is capped at 4 m/s.
      // The cap applies only when the path's end is in sight, as otherwise the distance left is
      // not known.
      if (reaches_end && a.stopping_distance() > 0)
        speed = left <= 0 ? 0.0f : std::min(speed, std::sqrt(2.0f * a.acceleration() * left));
    }
    const dtCrowdAgentParams params = params_for(link, speed);
    crowd_->updateAgentParameters(link.index, &params);
    // Has to be taken before the crowd update below, which overwrites npos; write_pose() blends
    // from this point.
    link.step_from = Vec3(ag->npos[0], ag->npos[1], ag->npos[2]);
  }
  crowd_->update(dt, nullptr);
  for (auto& owned : agents_)
    if (owned->index >= 0) update_status(*owned, *crowd_->getAgent(owned->index));
}

void NavWorld::update(double dt) {
  if (agents_.empty() || !mesh_) return;
  float widest = 0;
  for (auto& link : agents_) widest = std::max(widest, radius_of(*link->component));
  // Comes before prepare_agents(), because enlarging the crowd takes all agents off it and they
  // are put back there.
  ensure_crowd(widest);
  if (!crowd_) return;
  prepare_agents();
  // The crowd steps in whole steps of its own; frames between steps show each agent
  // on its way from where the last step took it from to where it took it.
  constexpr double kRounding = 1e-9;  // sixty frames of 1/60 s make one second, not a hair less
  since_step_ += dt;
  if (crowd_step_ <= 0) {
    step_crowd(float(since_step_));
    since_step_ = 0;
  } else if (since_step_ + kRounding >= crowd_step_) {
    // A long frame is caught up in one call covering several steps. With steps of 0.02 s and 0.05
    // s gathered, the crowd advances 0.04 s and 0.01 s is carried over, giving a blend of 0.5.
    const double whole = std::floor((since_step_ + kRounding) / crowd_step_) * crowd_step_;
    step_crowd(float(whole));
    // The rounding allowance can make whole slightly larger than the time gathered, so the
    // remainder is kept from going negative.
    since_step_ = std::max(0.0, since_step_ - whole);
  }
  const float blend = crowd_step_ > 0 ? float(since_step_ / crowd_step_) : 1.0f;
  for (auto& owned : agents_)
    if (owned->index >= 0) write_pose(*owned, *crowd_->getAgent(owned->index), blend, float(dt));
}

}  // namespace engine::nav_internal
