// The stores' atomic write flushes the new file before renaming it over the old one, and the folder
// after, so that a power loss leaves the old file or the new one under the name, never an empty one.
#include <gtest/gtest.h>

#include "Foundation/AtomicFile.h"
#include "support/SyncCallRecorder.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

TEST(DurableWrite, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
    testing::TempDir dir;
    for (const std::string name : {"settings.json", "nested/folder/history.json"}) {
        testing::SyncCallRecorder recorder;
        const std::filesystem::path file = dir / name;
        ASSERT_TRUE(writeFileAtomically(file, "first"));
        ASSERT_TRUE(writeFileAtomically(file, "second"));  // replaces an existing file
        EXPECT_TRUE(recorder.flushedAroundRename(file)) << name;
        EXPECT_EQ(testing::TempDir::read(file), "second");
    }
}

}  // namespace
}  // namespace corvanta
