/*
 * Sets up a complete send pass for tests: notes read from the simulated Bear, sent by
 * `CloudSending` through a real client to the simulated cloud. `pass` and `sendOne` start the work
 * on `queue` and run the calling thread's events until it ends, so a test reads as plain
 * sequential code. On the way the fixture checks which thread reads and callbacks run on, and it
 * collects progress and questions for the test to compare. The remaining helpers look into the
 * cloud's store and request log, or change what Bear or the cloud will say.
 */
#pragma once

#include "BearFixture.h"
#include "CloudSim.h"
#include "CloudTesting.h"
#include "QueueTask.h"
#include "cloud/BearNoteSource.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudSending.h"
#include "platform/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <ostream>

namespace quillby {

// GoogleTest prints a tally with this when a comparison fails. It stands in the tally's own
// namespace because argument-dependent lookup searches there.
inline std::ostream& operator<<(std::ostream& out, const SendTally& tally) {
    return out << "SendTally(sent " << tally.sent << ", deleted " << tally.deleted << ", failed "
               << tally.failed << ", left " << tally.left << ", used " << tally.used << ", limit "
               << tally.limit << ")";
}

namespace test {

inline const QString email = QStringLiteral("me@example.com");

// The note source on Bear's database, noting whether every read ran on the pass's own queue.
struct QueueCheckedSource : CloudNoteSource {
    // Keeps references, so the source and the queue must outlive this object.
    QueueCheckedSource(const CloudNoteSource& source, const SerialQueue& queue)
        : source(source), queue(queue) {}
    std::vector<CaughtNote> catchNotes(const QStringList& sync, const QStringList& exclude) const override {
        EXPECT_TRUE(queue.isCurrent());
        return source.catchNotes(sync, exclude);
    }
    std::optional<RereadNote> rereadNote(int64_t key) const override {
        EXPECT_TRUE(queue.isCurrent());
        return source.rereadNote(key);
    }
    // This and `findMade` are passed on without a queue check; the check covers the two note reads
    // above.
    QStringList readTags() const override { return source.readTags(); }
    std::optional<QString> findMade(const QString& text, Seconds since) const override {
        return source.findMade(text, since);
    }

    const CloudNoteSource& source;
    const SerialQueue& queue;
};

// The simulated Bear, our note source on it, the simulated cloud service on loopback with a signed-in
// account, and a queue with an event loop for the passes, as the program runs them.
struct SendFixture : BearFixture {
    // The order of these members matters, as they are built from top to bottom: the client needs
    // the cloud's address, the checked source needs source and queue, and the sending needs the
    // checked source and the client. They go in reverse, so nothing outlives what it refers to.
    sim::CloudSim cloud;
    CloudClient client{quickSetup(cloud.base())};
    BearNoteSource source{library};
    SerialQueue queue{QStringLiteral("send pass")};
    QueueCheckedSource checkedSource{source, queue};
    CloudSending sending{checkedSource, client};
    QString token = cloud.signedIn(email);

    std::vector<std::pair<int64_t, int64_t>> progress;
    // Says yes to the notes it is asked about until a test puts its own answer here.
    std::function<bool(const CaughtNote&)> chosen = [](const CaughtNote&) { return true; };
    int questions = 0;

    SendTally pass(const QStringList& sync, const QStringList& exclude = {}, bool sendNotes = true) {
        // The arguments are captured by value, and `driveTask` keeps the closure in its own frame
        // until the pass has ended.
        return awaitOnQueue<SendTally>(queue, [=, this] {
            return sending.sendPass(
                sync, exclude, token, sendNotes,
                [this](const CaughtNote& note) {
                    // Questions and progress are expected off the pass's queue, unlike the note
                    // reads.
                    EXPECT_FALSE(queue.isCurrent());
                    ++questions;
                    return chosen(note);
                },
                [this](int64_t done, int64_t of) {
                    EXPECT_FALSE(queue.isCurrent());
                    progress.emplace_back(done, of);
                });
        });
    }
    // One note sent with a tally of its own; the held entry is what the cloud lists now.
    SendTally sendOne(const CaughtNote& note, SendTally tally) {
        // This lambda is itself a coroutine and reaches its captures through the closure, which
        // therefore has to live until the last `co_return`. `driveTask` sees to that by holding
        // `start` as a parameter.
        return awaitOnQueue<SendTally>(queue, [=, this]() -> QCoro::Task<SendTally> {
            SendTally kept = tally;
            QCoro::Task<CloudHolding> listing = client.fetchNotes(token);
            const CloudHolding holding = co_await std::move(listing);
            // Stays empty when the cloud lists no entry with the note's ID, as for a note not sent
            // before.
            std::optional<CloudHeld> held;
            for (const CloudHeld& entry : holding.notes) {
                if (entry.id == note.id)
                    held = entry;
            }
            QCoro::Task<> sent = sending.sendNote(note, held, token, kept);
            co_await std::move(sent);
            co_return kept;
        });
    }
    CaughtNote caughtNote(const QString& id, const QStringList& sync = {QStringLiteral("work")}) {
        // Reads from `source` itself: this runs on the test's thread, where `checkedSource` would
        // report a failure.
        for (const CaughtNote& note : source.catchNotes(sync, {})) {
            if (note.id == id)
                return note;
        }
        // Marks the test as failed without ending it, so the caller goes on with an empty note.
        ADD_FAILURE() << "not caught: " << id.toStdString();
        return {};
    }
    QJsonObject stored(const QString& id) {
        const auto notes = cloud.notes(email);
        const auto found = notes.find(id);
        // An unknown ID gives an empty object, so a test can compare fields without looking first.
        return found == notes.end() ? QJsonObject() : found->second;
    }
    std::set<QString> storedIDs() {
        std::set<QString> ids;
        for (const auto& [id, body] : cloud.notes(email))
            ids.insert(id);
        return ids;
    }
    // Requests of one method whose path starts so, since the log was last cleared.
    int requests(const QString& method, const QString& pathStart) {
        int count = 0;
        for (const auto& request : cloud.log())
            count += request.method == method && request.rawPath.startsWith(pathStart);
        return count;
    }
    void fileColumn(const QString& fileID, const char* column, const SQLValue& value) {
        // SQL takes no placeholder for a column name, so the name is put into the text, while the
        // value and the file ID are bound.
        sim.db().run(QStringLiteral("UPDATE ZSFNOTEFILE SET %1 = ? WHERE ZUNIQUEIDENTIFIER = ?")
                         .arg(QString::fromLatin1(column)),
                     {value, SQLValue::text(fileID)});
    }
    // The listing of GET "notes" from now on, in place of the real one.
    void listing(const QJsonArray& notes, qint64 used, qint64 limit) {
        // The totals are sent as given and need not fit the notes, so a test can show a full
        // account with an empty list.
        cloud.setFault(
            QStringLiteral("GET"), QStringLiteral("/notes"),
            sim::CloudFault::answer(
                200,
                QJsonDocument(QJsonObject{{"notes", notes}, {"used", used}, {"limit", limit}}).toJson()));
    }
};

// Empty when the call returns normally. Exceptions of other types pass through and fail the test.
template <typename Call> std::optional<CloudRefusal> cloudRefusalOf(Call call) {
    try {
        call();
    } catch (const CloudRefusal& refusal) {
        return refusal;
    }
    return std::nullopt;
}

} // namespace test
} // namespace quillby
