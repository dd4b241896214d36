// A copy of the game's asset folder that the engines made while it lives use (through
// $IRONCOG_ASSETS), for tests that save levels, lists or templates into the assets.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/engine_fixture.h"

namespace testing_support {

class AssetCopy {
 public:
  AssetCopy() {
    if (const char* was = std::getenv("IRONCOG_ASSETS")) before_ = was;
    std::filesystem::copy(IRONCOG_ASSET_DIR, path(), std::filesystem::copy_options::recursive);
    ::setenv("IRONCOG_ASSETS", path().c_str(), 1);
  }
  ~AssetCopy() {
    if (before_) ::setenv("IRONCOG_ASSETS", before_->c_str(), 1);
    else ::unsetenv("IRONCOG_ASSETS");
  }
  AssetCopy(const AssetCopy&) = delete;
  AssetCopy& operator=(const AssetCopy&) = delete;
  std::filesystem::path path() const { return dir_.path() / "assets"; }

 private:
  TempDir dir_;
  std::optional<std::string> before_;
};

// A first base for fixtures whose engine must read the copy (bases are made in order).
struct WithAssetCopy {
  AssetCopy assets;
};

}  // namespace testing_support
