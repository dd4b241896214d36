// Where the game's assets are: found at run time, so that an installed game (or an unpacked
// tarball, or a container image) runs wherever its tree was put.
#pragma once

#include <filesystem>

namespace engine {

// $IRONCOG_ASSETS when set and not empty; else the installed tree's asset folder next to the
// running binary (bin/../share/ironcog/assets) when there is one; else the source tree's
// folder that the build was made from (running from the build tree).
std::filesystem::path default_asset_folder();

// The installed asset folder for a binary at `executable`, whether or not it exists.
std::filesystem::path installed_asset_folder(const std::filesystem::path& executable);

}  // namespace engine
