// Registers the level tools' classes (Setup, EditingTools) with the class registry.
#pragma once

namespace game {
void register_tools_classes();
}
