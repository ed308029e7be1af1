#pragma once

#include "cloud/CloudModel.h"
#include "cloud/TagPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <qcoro/qcorofuture.h>

namespace quillby::test {

// Runs the main thread's events until the condition holds; fails the test when it never does.
template <typename Condition> void runUntil(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The failure is recorded without an exception, so the test goes on after the return and
        // its later checks still run.
        if (clock.elapsed() > 20'000) {
            ADD_FAILURE() << "the condition never held";
            return;
        }
        // With no events pending this returns at once, so the loop keeps polling a condition that
        // another thread may fulfil.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Starts a coroutine and remembers whether it ended.
struct Started {
    // Shared with the running coroutine, which can therefore set it even after this object is
    // gone.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    bool done() const { return *ended; }
};
// The callable and the flag are parameters of the inner coroutine, not captures: parameters live
// in its frame, while captures would die with the temporary lambda at the first suspension. If the
// operation throws, the flag stays false.
template <typename Make> Started start(Make make) {
    Started started;
    [](Make make, std::shared_ptr<bool> ended) -> QCoro::Task<> {
        co_await make();
        *ended = true;
    }(std::move(make), started.ended);
    return started;
}

// A hold on one kind of request: requests wait until it is released.
class Gate {
public:
    Gate() { promise.start(); }
    void release() {
        // The exchange lets only the first release finish the promise, so releasing twice, even
        // from two threads, does no harm.
        if (!released.exchange(true))
            promise.finish();
    }
    QFuture<void> future() { return promise.future(); }

private:
    QPromise<void> promise;
    std::atomic<bool> released = false;
};

// The cloud service as a script: answers what its fields say, records every request (with its token),
// and throws or holds the requests the test names. Called on the main thread and the send pass's thread.
class FakeCloud : public CloudAsking {
public:
    static CloudSubscription activeSubscription() {
        CloudSubscription active;
        active.active = true;
        return active;
    }

    std::optional<CloudSubscription> subscription = activeSubscription();
    QList<CloudChange> changes;
    CloudHolding holding{{}, 10, 1000};
    QUrl page{QStringLiteral("https://pay.example.com/page")};
    // Signing in yields "token-2" while `firstPass` holds "token-1", so the log tells which pass a
    // request carried. The two addresses differ only in case.
    CloudPass pass{QStringLiteral("token-2"), QStringLiteral("Me@Example.com")};

    // Each request names itself by its operation, and markDone also by the id ("markDone 7").
    void fail(const QString& request, std::exception_ptr error) {
        // The error is thrown by each such request until `heal` removes it. It is looked up after
        // the gate opens, so it also reaches a request that is already held.
        std::lock_guard guard(lock);
        failures[request] = std::move(error);
    }
    void heal(const QString& request) {
        std::lock_guard guard(lock);
        failures.erase(request);
    }
    // Affects requests made from now on; those already waiting stay on the gate they found. A
    // released gate remains in the map, but its finished future lets later requests straight
    // through.
    std::shared_ptr<Gate> hold(const QString& request) {
        std::lock_guard guard(lock);
        return gates[request] = std::make_shared<Gate>();
    }
    QStringList requests() {
        std::lock_guard guard(lock);
        return made;
    }
    // Matches the whole name: after change 7 is marked done, "markDone 7" counts 1 and "markDone"
    // counts 0.
    int count(const QString& request) { return int(requests().count(request)); }
    // Empties only the plain names; `log` keeps its full record.
    void clear() {
        std::lock_guard guard(lock);
        made.clear();
    }

    QCoro::Task<> sendCode(QString email) override { co_await enter(QStringLiteral("sendCode"), email); }
    QCoro::Task<CloudPass> signIn(QString email, QString code, QString device) override {
        co_await enter(QStringLiteral("signIn"), email + u' ' + code + u' ' + device);
        // Read after the wait, so a test can still change the answer while the request is held.
        co_return answerOf(pass);
    }
    QCoro::Task<CloudHolding> fetchNotes(QString token) override {
        co_await enter(QStringLiteral("fetchNotes"), token);
        co_return answerOf(holding);
    }
    QCoro::Task<> putNote(CloudNote, QString noteID, QString token) override {
        // The note's content is dropped; the log shows just token and id, as in "putNote token-1
        // A".
        co_await enter(QStringLiteral("putNote"), token + u' ' + noteID);
    }
    QCoro::Task<> putFile(QByteArray, QString, QString, QString token) override {
        co_await enter(QStringLiteral("putFile"), token);
    }
    QCoro::Task<> deleteNote(QString noteID, QString token) override {
        co_await enter(QStringLiteral("deleteNote"), token + u' ' + noteID);
    }
    QCoro::Task<QList<CloudChange>> fetchChanges(QString token) override {
        co_await enter(QStringLiteral("fetchChanges"), token);
        co_return answerOf(changes);
    }
    QCoro::Task<> putTagLists(CloudChoice, QString token) override {
        co_await enter(QStringLiteral("putTagLists"), token);
    }
    QCoro::Task<> markDone(qint64 changeID, QString token) override {
        // The id is part of the name, so one change can be held or made to fail while the others
        // go through.
        co_await enter(QStringLiteral("markDone ") + QString::number(changeID), token);
        std::lock_guard guard(lock);
        // Done changes leave the list, so the next `fetchChanges` no longer returns them. A
        // request that fails throws before this and leaves its change in place.
        changes.removeIf([&](const CloudChange& change) { return change.id == changeID; });
    }
    QCoro::Task<std::optional<CloudSubscription>> fetchSubscription(QString token) override {
        co_await enter(QStringLiteral("fetchSubscription"), token);
        co_return answerOf(subscription);
    }
    QCoro::Task<QUrl> subscribe(CloudPlan plan, QString token) override {
        co_await enter(QStringLiteral("subscribe"), token + u' ' + planText(plan));
        co_return answerOf(page);
    }
    QCoro::Task<QUrl> manageSubscription(QString token) override {
        co_await enter(QStringLiteral("manageSubscription"), token);
        co_return answerOf(page);
    }
    QCoro::Task<> deleteCloudCopy(QString token) override {
        co_await enter(QStringLiteral("deleteCloudCopy"), token);
    }
    QCoro::Task<> deleteAccount(QString token) override {
        co_await enter(QStringLiteral("deleteAccount"), token);
    }

    // Every request with what it carried, in order: "fetchSubscription token-1".
    QStringList log() {
        std::lock_guard guard(lock);
        return detailed;
    }

private:
    // A copy made under the lock: a member named in co_return would be moved away.
    template <typename T> T answerOf(const T& field) {
        std::lock_guard guard(lock);
        return field;
    }
    // Records the request; the task waits while the request is held, then throws what it must.
    QCoro::Task<> enter(const QString& request, const QString& detail) {
        // Recording happens in this plain function, before any waiting, so a held request already
        // shows in `requests` and `log`.
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard guard(lock);
            made.append(request);
            detailed.append(request + u' ' + detail);
            if (auto found = gates.find(request); found != gates.end())
                gate = found->second;
        }
        // `answer` takes its own copies of gate and name because it may suspend, and the
        // references given here need not last that long.
        return answer(this, gate, request);
    }
    // Uses the fake again once the gate opens, so the fake must outlive its held requests.
    static QCoro::Task<> answer(FakeCloud* cloud, std::shared_ptr<Gate> gate, QString request) {
        if (gate)
            co_await qCoro(gate->future()).waitForFinished();
        std::exception_ptr failure;
        {
            // Locked only after the wait: a mutex held across a suspension would block the test's
            // own calls and might be unlocked on another thread.
            std::lock_guard guard(cloud->lock);
            if (auto found = cloud->failures.find(request); found != cloud->failures.end())
                failure = found->second;
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    std::mutex lock;
    QStringList made;
    QStringList detailed;
    std::map<QString, std::exception_ptr> failures;
    std::map<QString, std::shared_ptr<Gate>> gates;
};

// The secret store as one slot.
class FakePasses : public CloudPassKeeping {
public:
    std::optional<CloudPass> stored;
    // Keeping is refused; or every call ends as a store that gave no answer in time.
    std::atomic<bool> refuse = false;
    std::atomic<bool> silent = false;
    std::atomic<int> reads = 0;
    // Counted after the pass is gone, so that a test that sees the count sees the pass gone.
    std::atomic<int> forgets = 0;

    // Reads meet a keyring that is locked or missing.
    std::atomic<CouldNotKeepPass::Keyring> keyring = CouldNotKeepPass::Keyring::open;

    std::optional<CloudPass> read() override {
        ++reads;
        if (silent)
            throw CouldNotKeepPass::noAnswer();
        if (keyring != CouldNotKeepPass::Keyring::open)
            throw CouldNotKeepPass::closed(keyring);
        return stored;
    }
    void keep(const CloudPass& pass) override {
        if (silent)
            throw CouldNotKeepPass::noAnswer();
        if (refuse)
            throw CouldNotKeepPass(QStringLiteral("locked"));
        stored = pass;
    }
    void forget() override {
        if (silent)
            throw CouldNotKeepPass::noAnswer();
        stored.reset();
        ++forgets;
    }
};

// Bear's notes as lists; throws the error it is given. Called on background threads.
class FakeSource : public CloudNoteSource {
public:
    void set(QStringList tags, std::vector<CaughtNote> caught) {
        std::lock_guard guard(lock);
        tagTitles = std::move(tags);
        notes = std::move(caught);
    }
    void fail(std::exception_ptr error) {
        // Stays in force for later reads; a null pointer lifts it. `rereadNote` ignores it.
        std::lock_guard guard(lock);
        failure = std::move(error);
    }
    // Counts `readTags` calls only. One still waiting at the gate is not counted yet; one that
    // throws the scripted error is.
    int reads() const {
        std::lock_guard guard(lock);
        return tagReads;
    }

    // Reads wait while held.
    std::shared_ptr<Gate> holdReads() {
        // Replaces the gate for later reads, while reads already waiting need the earlier gate
        // released.
        std::lock_guard guard(lock);
        return gate = std::make_shared<Gate>();
    }

    // The notes that carry a sync tag.
    std::vector<CaughtNote> catchNotes(const QStringList& sync, const QStringList&) const override {
        waitForGate();
        std::lock_guard guard(lock);
        throwFailure();
        std::vector<CaughtNote> caught;
        for (const CaughtNote& note : notes) {
            if (tagMatches(sync, note.tags))
                caught.push_back(note);
        }
        return caught;
    }
    std::optional<RereadNote> rereadNote(int64_t key) const override {
        std::lock_guard guard(lock);
        for (const CaughtNote& note : notes) {
            if (note.key == key) {
                BearNote found;
                found.id = note.id;
                found.title = note.title;
                found.text = note.title;
                return RereadNote{found, note.tags};
            }
        }
        return std::nullopt;
    }
    // What Bear made, as the test's Bear tells.
    std::function<std::optional<QString>(const QString& text, Seconds since)> made;
    std::optional<QString> findMade(const QString& text, Seconds since) const override {
        return made ? made(text, since) : std::nullopt;
    }
    QStringList readTags() const override {
        waitForGate();
        std::lock_guard guard(lock);
        ++tagReads;
        throwFailure();
        return tagTitles;
    }

private:
    void waitForGate() const {
        // The copy keeps the gate alive if `holdReads` replaces it meanwhile, and lets the wait
        // run without the lock.
        std::shared_ptr<Gate> held;
        {
            std::lock_guard guard(lock);
            held = gate;
        }
        if (held)
            held->future().waitForFinished();
    }
    // The caller must hold the lock.
    void throwFailure() const {
        if (failure)
            std::rethrow_exception(failure);
    }
    // Mutable, like the counter, because the read methods are const.
    mutable std::mutex lock;
    QStringList tagTitles;
    std::vector<CaughtNote> notes;
    std::exception_ptr failure;
    std::shared_ptr<Gate> gate;
    mutable int tagReads = 0;
};

// Bear's tool: records each write; refuses the calls for one note, or all while `refusingAll`.
class FakeBear : public BearWriting {
public:
    // Each call replaces both settings: naming one note ends an earlier refusal of all, and an
    // absent id with `all` left false lifts every refusal.
    void refuse(std::optional<QString> noteID, bool all = false) {
        std::lock_guard guard(lock);
        refused = std::move(noteID);
        refusingAll = all;
    }
    QStringList writes() {
        std::lock_guard guard(lock);
        return written;
    }
    // Counts reads and refused calls too: one `read` and one refused `append` make two attempts
    // and no write.
    int attempts() {
        std::lock_guard guard(lock);
        return tries;
    }

    // Runs on the writing thread after each write, as a tool that is slow to end.
    void afterWrite(std::function<void()> wait) {
        std::lock_guard guard(lock);
        afterWriting = std::move(wait);
    }

    BearText read(const QString& noteID) override {
        enter(noteID);
        std::lock_guard guard(lock);
        return {texts.contains(noteID) ? texts.at(noteID) : QStringLiteral("text"), QStringLiteral("hash")};
    }
    void overwrite(const QString& noteID, const QString&, const QString& text) override {
        note(noteID, QStringLiteral("overwrite ") + noteID + u' ' + text);
    }
    QStringList attachmentNames(const QString& noteID) override {
        enter(noteID);
        return {};
    }
    void addAttachment(const QString& noteID, const QString&, const QString&) override {
        note(noteID, QStringLiteral("addAttachment ") + noteID);
    }
    NoteLocation location(const QString& noteID) override {
        enter(noteID);
        return NoteLocation::notes;
    }
    QString create(const QString& text) override {
        note({}, QStringLiteral("create ") + text);
        return QStringLiteral("NEW");
    }
    void append(const QString& noteID, const QString& text) override {
        note(noteID, QStringLiteral("append ") + noteID + u' ' + text, [&] {
            const QString before = texts.contains(noteID) ? texts.at(noteID) : QStringLiteral("text");
            texts[noteID] = before + u'\n' + text;
        });
    }
    void untrash(const QString& noteID) override { note(noteID, QStringLiteral("untrash ") + noteID); }
    void openWithBear(const QString& file) override { note({}, QStringLiteral("open ") + file); }

private:
    void enter(const QString& noteID) {
        std::lock_guard guard(lock);
        ++tries;
        if (refusingAll || refused == noteID)
            throw BearRefusal::said(QStringLiteral("Bear said no"));
    }
    // `change` runs under the lock once Bear took the write.
    void note(const QString& noteID, const QString& write, const std::function<void()>& change = {}) {
        enter(noteID);
        std::function<void()> wait;
        {
            std::lock_guard guard(lock);
            written.append(write);
            if (change)
                change();
            wait = afterWriting;
        }
        if (wait)
            wait();
    }
    std::mutex lock;
    std::map<QString, QString> texts;
    std::function<void()> afterWriting;
    std::optional<QString> refused;
    bool refusingAll = false;
    QStringList written;
    int tries = 0;
};

// The waits of the repeating task and the settle pause, each ended by the test.
class DrivenSleeps {
public:
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep() {
        // Captures the shared state, not `this`, so the function keeps working after the
        // `DrivenSleeps` that made it is gone.
        return [state = state](std::chrono::milliseconds wait) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            state->waits.push_back({wait, promise});
            return waitFor(promise->future());
        };
    }
    // Waits that were begun and not yet ended.
    size_t waiting() const { return state->waits.size(); }
    // Like `newest`, `end` and `endNewest`, this needs at least one wait; check `waiting` first,
    // as the deque may be empty.
    std::chrono::milliseconds next() const { return state->waits.front().first; }
    std::chrono::milliseconds newest() const { return state->waits.back().first; }
    // Ends the oldest wait.
    void end() {
        // Copies the entry, so the promise survives the pop. It leaves the queue before it
        // finishes, so a sleeper that wakes and sleeps again finds the queue already in order.
        auto [wait, promise] = state->waits.front();
        state->waits.pop_front();
        promise->finish();
    }
    // Reaches a later wait while an older one stays pending: with waits of 500 and then 30, this
    // ends the 30 and `end` would end the 500.
    void endNewest() {
        auto [wait, promise] = state->waits.back();
        state->waits.pop_back();
        promise->finish();
    }

private:
    // The future is passed by value and so lives in the coroutine's frame for the whole wait.
    static QCoro::Task<> waitFor(QFuture<void> future) { co_await qCoro(future).waitForFinished(); }
    struct State {
        std::deque<std::pair<std::chrono::milliseconds, std::shared_ptr<QPromise<void>>>> waits;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

inline const CloudPass firstPass{QStringLiteral("token-1"), QStringLiteral("me@example.com")};

// For id "A" this gives the title "Title A" and the mark "mark-A". `FakeSource` returns it only
// when its tags match the sync tags asked for.
inline CaughtNote caughtNote(int64_t key, const QString& id, QStringList tags = {QStringLiteral("work")}) {
    return CaughtNote{key, id, QStringLiteral("Title ") + id, QStringLiteral("mark-") + id, std::move(tags),
                      0};
}

// The id is what `markDone` looks for: a change made with 7 leaves the fake cloud's list on
// "markDone 7".
inline CloudChange addChange(qint64 id, const QString& noteID) {
    CloudChange change;
    change.id = id;
    change.noteID = noteID;
    change.kind = QStringLiteral("add");
    change.text = QStringLiteral("more");
    change.by = QStringLiteral("Claudia");
    return change;
}

// Collaborators that reach nothing outside the test: no pass stored, no service, Bear's tags and notes from
// the source given, settings in a temporary file of their own. For tests of the models that hold the cloud
// model.
inline CloudModel::Parts offlineCloudPartsReading(std::shared_ptr<FakeSource> source) {
    auto folder = std::make_shared<QTemporaryDir>();
    CloudModel::Parts parts;
    parts.cloud = std::make_shared<FakeCloud>();
    parts.base = QUrl(QStringLiteral("https://cloud.example.com"));
    parts.passes = std::make_shared<FakePasses>();
    parts.device = QStringLiteral("desk");
    parts.source = std::move(source);
    parts.defaults = std::shared_ptr<QSettings>(
        new QSettings(folder->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
        [folder](QSettings* settings) { delete settings; });
    parts.bear = std::make_shared<FakeBear>();
    parts.open = [](QUrl) { return true; };
    parts.sleep = DrivenSleeps().sleep();
    return parts;
}

// The same with no tags and no notes in Bear.
inline CloudModel::Parts offlineCloudParts() {
    return offlineCloudPartsReading(std::make_shared<FakeSource>());
}

// The model on fakes, with an INI settings file of its own in a temporary folder.
struct ModelFixture : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
    std::shared_ptr<FakePasses> passes = std::make_shared<FakePasses>();
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<FakeBear> bear = std::make_shared<FakeBear>();
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    DrivenSleeps sleeps;
    QList<QUrl> opened;
    // Whether something takes the pages the model opens.
    bool pagesOpen = true;

    CloudModel::Parts parts(QUrl base = QUrl(QStringLiteral("https://cloud.example.com"))) {
        CloudModel::Parts made;
        made.cloud = cloud;
        made.base = std::move(base);
        made.passes = passes;
        made.device = QStringLiteral("desk");
        made.source = source;
        made.defaults = defaults;
        made.bear = bear;
        made.open = [this](QUrl address) {
            opened.append(address);
            return pagesOpen;
        };
        made.sleep = sleeps.sleep();
        return made;
    }
    std::unique_ptr<CloudModel> signedInModel() {
        passes->stored = firstPass;
        auto made = std::make_unique<CloudModel>(parts());
        readPass(*made);
        return made;
    }
    // Runs events until the model has read the stored pass, as it does when it is built.
    static void readPass(const CloudModel& model) {
        runUntil([&] { return model.passRead(); });
    }
    // Awaits the operation as a view would, running events until it ends.
    template <typename Make> void await(Make make) {
        const Started started = start(std::move(make));
        runUntil([&] { return started.done(); });
    }
};

} // namespace quillby::test
