// Registers the online classes with the class registry.
#pragma once

namespace online {
void register_online_classes();
}
