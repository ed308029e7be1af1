/*
 * Runs blocks on a SerialQueue and checks their order, thread, results and timing from the test's
 * own thread. Work handed over with async is waited for either by a later sync, which queues
 * behind it, or by waitFor on an atomic flag.
 */
#include "platform/SerialQueue.h"

#include "support/WaitFor.h"

#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace quillby;

using test::waitFor;

TEST(SerialQueueTest, RunsBlocksInOrderOnItsOwnThread) {
    SerialQueue queue(QStringLiteral("com.quorvath.quillkit.saver"));
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> onQueue = true;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            onQueue = onQueue && queue.isCurrent();
            std::lock_guard guard(mutex);
            order.push_back(i);
        });
    // This sync is also the wait for the hundred blocks above: it returns once its own block has
    // run, and that one comes last.
    const QString threadName = queue.sync([] { return QThread::currentThread()->objectName(); });
    EXPECT_EQ(threadName, QStringLiteral("com.quorvath.quillkit.saver"));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    std::lock_guard guard(mutex);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, SyncPassesResultsAndErrorsBack) {
    SerialQueue queue(QStringLiteral("q"));
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // The exception went to the caller and did not end the queue, which still takes work.
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueueTest, AfterAndEveryRunOnTheQueue) {
    SerialQueue queue(QStringLiteral("q"));
    std::atomic<int> ticks = 0;
    std::atomic<bool> delayed = false;
    queue.after(0.05, [&] { delayed = queue.isCurrent(); });
    queue.sync([&] { queue.every(0.01, [&] { ++ticks; }); });
    EXPECT_TRUE(waitFor([&] { return delayed && ticks >= 3; }));
}

TEST(SerialQueueTest, MainQueueRunsOnTheApplicationThread) {
    SerialQueue queue(QStringLiteral("q"));
    std::atomic<bool> ran = false;
    queue.async([&] { mainQueue().async([&] { ran = QThread::currentThread() == qApp->thread(); }); });
    EXPECT_TRUE(waitFor([&] { return ran.load(); }));
}

TEST(SerialQueueTest, CanBeReleasedFromInsideItsOwnBlock) {
    auto* queue = new SerialQueue(QStringLiteral("q"));
    std::atomic<bool> done = false;
    queue->async([&] {
        // The queue goes while its own block is running, so its destructor must not wait for that
        // block to end, and the block's captures must stay valid for the next line.
        delete queue;
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
}
