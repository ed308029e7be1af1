/*
 * Runs blocks on a dedicated thread by posting them as events to contextObject, an object that
 * lives on that thread; the thread's event loop takes them in posting order. async only posts,
 * while sync goes through runBlocking, which posts and waits. Timers are bound to the same object,
 * so deleting it ends them too. The destructor therefore deletes that object first and stops the
 * thread afterwards.
 */
#include "SerialQueue.h"

#include <QCoreApplication>
#include <QTimer>
#include <cassert>
#include <exception>
#include <optional>

namespace quillby {

SerialQueue::SerialQueue(const QString& label, QThread::Priority priority)
    : name(label), thread(new QThread), contextObject(new QObject) {
    thread->setObjectName(label); // also the OS thread's name, shortened by the system
    // The object is created on the caller's thread; without this move its events would run there
    // instead of on the queue.
    contextObject->moveToThread(thread);
    thread->start(priority);
}

SerialQueue::~SerialQueue() {
    if (isCurrent()) {
        // The last holder let go from inside a block: the thread cannot wait for itself.
        delete contextObject;
        // Blocks still queued are dropped with the context object. The QThread must outlive the
        // block now running, so its deletion is left to the event loop of the thread it belongs
        // to.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->quit();
        return;
    }
    QObject* doomed = contextObject;
    // The deletion queues up behind the blocks already posted, so those still run before the
    // thread quits. Delayed blocks whose timer has not fired are dropped.
    QMetaObject::invokeMethod(
        doomed, [doomed] { delete doomed; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == thread;
}

void SerialQueue::async(std::function<void()> block) {
    // A queued connection posts even when the caller is already on the queue, so the block runs
    // after the current one, never inside it.
    QMetaObject::invokeMethod(contextObject, std::move(block), Qt::QueuedConnection);
}

void SerialQueue::runBlocking(const std::function<void()>& block) {
    assert(!isCurrent() && "sync onto the queue it runs on");
    // An exception must not pass through Qt's event loop, so it is carried back and rethrown in
    // the waiting caller. Capturing locals by reference works because the caller stays blocked
    // until the lambda has ended.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        contextObject,
        [&] {
            try {
                block();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void SerialQueue::after(double seconds, std::function<void()> block) {
    const int milliseconds = int(seconds * 1000.0 + 0.5);
    QObject* context = contextObject;
    // The delay starts when the queue reaches this lambda, so time spent behind earlier blocks
    // adds to it. Capturing the context pointer instead of `this` keeps the lambda independent of
    // the SerialQueue object.
    async([context, milliseconds, block = std::move(block)] {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, block);
    });
}

QTimer* SerialQueue::every(double seconds, std::function<void()> block) {
    // A QTimer must be created on the thread of its parent, here contextObject, and started there.
    assert(isCurrent());
    auto* timer = new QTimer(contextObject);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(int(seconds * 1000.0 + 0.5));
    QObject::connect(timer, &QTimer::timeout, contextObject, std::move(block));
    timer->start();
    return timer;
}

void MainQueue::async(std::function<void()> block) {
    // Posts to the application object, so that object must exist before the first call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

} // namespace quillby
