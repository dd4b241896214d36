// `--list-service`: the list service dedicated servers register with, run by either program.
#pragma once

#include "app/options.h"

namespace app {

int run_list_service(const Options& options);

}  // namespace app
