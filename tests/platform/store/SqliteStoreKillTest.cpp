// What a flush promises: the values survive the process being killed at any moment after it.
// Each test kills a child process with SIGKILL (no destructors, no exit handlers run).

#include <algorithm>
#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteStore.h"
#include "tests/platform/store/TempDirectory.h"
#include "tests/support/ChildProcess.h"

namespace Engine {
namespace {

// The text follows from the number alone, so the parent can work out what the child wrote. The
// length varies to give writes of different sizes: 8 gives "entry 8" and 100 marks, 7 gives no
// marks.
std::string EntryText(int i) { return "entry " + std::to_string(i) + std::string(size_t(i % 7) * 100, '#'); }

class SqliteStoreKill : public ::testing::Test {
protected:
    SqliteStoreKill() {
        m_logger.SetConsole(false);
        m_logger.SetCapture(true);
    }

    // The child and the parent open the same directory one after the other, and the parent does so
    // only once the child is dead.
    Testing::TempDirectory m_dir;
    Logger m_logger;
};

TEST_F(SqliteStoreKill, FlushedValuesSurviveAKillRightAfterTheFlush) {
    auto child = ::Testing::ForkAndKill(
        [&] {
            Logger quiet;
            quiet.SetConsole(false);
            // Deliberately leaked: the process dies holding the open store.
            auto* store = new SqliteStore(m_dir.Path(), quiet);
            store->SetInt("TOS_AND_PP_1_ACCEPTED", 1);
            store->SetString("Analytics_Events_To_Track", "{\"list\":[]}");
            store->Flush();
            store->SetString("not flushed", "lost");
            ::Testing::Report(store->IsPersistent() ? 1 : 0);
        },
        1);
    // If the child had ended in another way, the checks below would prove nothing about a kill.
    ASSERT_TRUE(child.killedBySignal) << child.transcript;
    // The report is 1 only for a persistent store.
    ASSERT_EQ(child.reports, std::vector<int>{1});

    SqliteStore store(m_dir.Path(), m_logger);
    EXPECT_EQ(store.GetInt("TOS_AND_PP_1_ACCEPTED"), 1);
    EXPECT_EQ(store.GetString("Analytics_Events_To_Track"), "{\"list\":[]}");
    EXPECT_FALSE(store.HasKey("not flushed"));  // the child really died without closing its store
    EXPECT_EQ(m_logger.Count(LogLevel::Error), 0);
}

// Each round reopens the database left by the kill before it and goes on from there, so recovery
// is also tested on a file that was already recovered.
TEST_F(SqliteStoreKill, KillsDuringAWriteLoopLoseNoFlushedValue) {
    int next = 0;
    for (int round = 0; round < 6; ++round) {
        const int start = next;
        auto child = ::Testing::ForkAndKill(
            [&] {
                Logger quiet;
                quiet.SetConsole(false);
                auto* store = new SqliteStore(m_dir.Path(), quiet);
                for (int i = start;; ++i) {
                    store->SetInt("counter", i);
                    store->SetString("entry" + std::to_string(i), EntryText(i));
                    store->SetString("last", EntryText(i));
                    // Falls into the same flush as the new entry: when 10 is committed, entry9
                    // disappears with it.
                    if (i % 5 == 0) store->DeleteKey("entry" + std::to_string(i - 1));
                    // A number is reported only after its flush succeeded, so every report stands
                    // for data that must survive.
                    if (store->TryFlush()) ::Testing::Report(i);
                }
            },
            40 + round * 37);
        ASSERT_TRUE(child.killedBySignal) << child.transcript;
        ASSERT_FALSE(child.reports.empty()) << "round " << round;
        const int lastFlushed = child.reports.back();

        SqliteStore store(m_dir.Path(), m_logger);
        ASSERT_EQ(m_logger.Count(LogLevel::Error), 0) << "round " << round;
        // The default -1 lies below every reported number, so a missing counter fails the next
        // check.
        const int counter = store.GetInt("counter", -1);
        // The kill can land after a commit but before its report, so the counter may be ahead of
        // the last report but never behind it.
        EXPECT_GE(counter, lastFlushed) << "round " << round;
        // Whatever the counter says was committed is complete: one transaction per flush.
        EXPECT_EQ(store.GetString("last"), EntryText(counter));
        for (int i : child.reports) {
            // Entry 9 is gone only if 10 was committed. With a counter of 9 it must still be
            // there, and with 10 or more it must not.
            bool deletedLater = (i + 1) % 5 == 0 && i + 1 <= counter;
            EXPECT_EQ(store.HasKey("entry" + std::to_string(i)), !deletedLater) << "round " << round << " i " << i;
            if (!deletedLater) {
                EXPECT_EQ(store.GetString("entry" + std::to_string(i)), EntryText(i)) << i;
            }
        }
        // Continues after the last committed number rather than the last reported one, so no entry
        // is written twice.
        next = counter + 1;
    }
}

}  // namespace
}  // namespace Engine
