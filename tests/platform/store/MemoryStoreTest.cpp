/*
 * Checks that discarding undoes a changed, an added and a deleted entry alike, back to the state
 * of the last Flush, and does not itself count as a flush.
 */
#include <gtest/gtest.h>

#include "platform/store/MemoryStore.h"

namespace Engine {
namespace {

TEST(MemoryStore, DiscardUnflushedReturnsToTheLastFlush) {
    MemoryStore store;
    store.SetInt("kept", 1);
    store.SetString("replaced", "old");
    store.Flush();
    store.SetString("replaced", "new");
    store.SetInt("lost", 2);
    store.DeleteKey("kept");
    store.DiscardUnflushed();
    EXPECT_EQ(store.GetInt("kept"), 1);
    EXPECT_EQ(store.GetString("replaced"), "old");
    EXPECT_FALSE(store.HasKey("lost"));
    EXPECT_EQ(store.FlushCount(), 1);
}

}  // namespace
}  // namespace Engine
