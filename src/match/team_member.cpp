#include "match/team_member.h"

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_pose.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "level/player.h"
#include "match/teams.h"

namespace game {

using engine::GameObject;

namespace {

// The tank model's parts, in the team's colour (made once a team and part: meshes are
// immutable and shared).
engine::MeshRef team_part(int team, engine::meshes::TankPart part) {
  auto make = [](int t, engine::meshes::TankPart p) { return engine::meshes::tank(p, teams::tank_colour(t)); };
  using engine::meshes::TankPart;
  static const engine::MeshRef red_hull = make(teams::kRed, TankPart::Hull), red_barrel = make(teams::kRed, TankPart::Barrel),
                               blue_hull = make(teams::kBlue, TankPart::Hull),
                               blue_barrel = make(teams::kBlue, TankPart::Barrel);
  if (team == teams::kRed) return part == TankPart::Hull ? red_hull : red_barrel;
  return part == TankPart::Hull ? blue_hull : blue_barrel;
}

void set_mesh(GameObject* part, const engine::MeshRef& mesh) {
  if (!part) return;
  if (auto* renderer = part->get_component<engine::MeshRenderer>()) renderer->mesh = mesh;
}

}  // namespace

bool TeamMember::is_server() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_server();
}

bool TeamMember::is_local_player() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_local_player();
}

void TeamMember::on_frame() {
  const int team = Team.get();
  if (team == kNoTeam) return;
  if (painted_ != team) paint(team);
  keep_tag_colour();
  if (!placed_ && is_local_player()) go_to_own_side();
}

// A player's tank has its hull on "NewTank" and its barrel on "NewTank/Barrel"; a bot's
// on "NewTank/Hull" and "NewTank/Barrel/Tube".
void TeamMember::paint(int team) {
  using engine::meshes::TankPart;
  painted_ = team;
  GameObject& tank = game_object();
  if (GameObject* hull = tank.find_child("NewTank/Hull")) {
    set_mesh(hull, team_part(team, TankPart::Hull));
    set_mesh(tank.find_child("NewTank/Barrel/Tube"), team_part(team, TankPart::Barrel));
  } else {
    set_mesh(tank.find_child("NewTank"), team_part(team, TankPart::Hull));
    set_mesh(tank.find_child("NewTank/Barrel"), team_part(team, TankPart::Barrel));
  }
}

// The name tag's colour is the team's, whatever colour the player's costume gave it.
void TeamMember::keep_tag_colour() {
  GameObject* tag = game_object().find_child("NameTag");
  auto* text = tag ? tag->get_component<engine::TextMesh>() : nullptr;
  const engine::Color wanted = teams::text_colour(Team.get());
  if (text && !(text->color == wanted)) text->color = wanted;
}

// The owner respawns its tank on its side, through the spawn rotation of its team.
void TeamMember::go_to_own_side() {
  auto* player = game_object().get_component<Player>();
  if (!player || !player->GC || !player->Active) return;
  placed_ = true;
  player->Respawn();
}

void TeamMember::join(int team) {
  if (!is_server()) return;
  Team = team;
  if (auto* bot = game_object().get_component<Enemy>()) {
    bot->GoBack();  // on its side, as after a respawn
    return;
  }
  if (auto* pose = game_object().get_component<engine::net::NetworkPose>()) pose->allow_jump_to_start = true;
}

void TeamMember::describe(engine::ClassBuilder<TeamMember>& c) {
  c.replicated("Team", &TeamMember::Team).op("join", &TeamMember::join);
}

}  // namespace game
