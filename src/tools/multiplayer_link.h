// The level tools' link to a multiplayer level's controller (MultiplayerControl), which
// stands on "_Game Setup" in place of the level controller. The tools reach it by its
// class name: they do not build on the match.
#pragma once

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace game {

// The multiplayer level controller on `setup`, or null.
engine::Component* multiplayer_controller(const engine::GameObject& setup);
// Hands it the template holder and re-finds its objects by name; whether all were found.
bool reattach_multiplayer_controller(engine::Component& controller, engine::GameObject* clone);

}  // namespace game
