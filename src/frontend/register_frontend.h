// Registers the front end's behaviours (boot loader, main menu, menu scenery and the
// small scene actions) with the class registry.
#pragma once

namespace frontend {
void register_frontend_classes();
}
