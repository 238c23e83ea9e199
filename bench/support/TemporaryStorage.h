#pragma once

#include <memory>

#include "Foundation/ManualMainLoop.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta::bench {

// A storage manager over a fresh temporary home, on a manual loop: the ground most benchmark
// fixtures stand on. Members come first, so a fixture deriving from it can build on them.
struct TemporaryStorage {
    corvanta::testing::TempDir home;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(home.path() / "config", home.path() / "data"), loop, nullptr, nullptr});
};

}  // namespace corvanta::bench
