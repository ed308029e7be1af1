// Sending notes to the cloud: 10,000 tagged notes in the simulated Bear (about 2 KB each, 5% with a 100 KB
// image) and the simulated cloud service on loopback. One catch; the first pass, which sends everything;
// a pass when the cloud holds every mark; a pass after one edit; the peak memory of 1,000 uploads of
// 1 MB, which must not grow with their count; and how much the process grows while a service answers with
// 2 GB, chunked and with a length, as a listing and as a 401, which the answer cap must bound; and the main
// thread's longest stall while an upload of 100 MB (the attachment cap) and a sign-in run at once.
//
//   cloudsend [NOTES]

#include "BearSim.h"
#include "BenchMeasures.h"
#include "CloudSim.h"
#include "CloudTesting.h"
#include "MisbehavingServer.h"
#include "QueueTask.h"
#include "cloud/BearNoteSource.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudSending.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <qcoro/qcorotimer.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quillby;
using namespace quillby::bench;

namespace {

// The note source, counting the notes it reads again.
struct CountingSource : CloudNoteSource {
    // Holds a reference, so the wrapped source must outlive this object; main declares bearSource
    // first for that reason.
    explicit CountingSource(const CloudNoteSource& source) : source(source) {}
    std::vector<CaughtNote> catchNotes(const QStringList& sync, const QStringList& exclude) const override {
        return source.catchNotes(sync, exclude);
    }
    // Counted before the call is passed on, so a re-read that finds no note still counts.
    std::optional<RereadNote> rereadNote(int64_t key) const override {
        ++rereads;
        return source.rereadNote(key);
    }
    QStringList readTags() const override { return source.readTags(); }
    std::optional<QString> findMade(const QString& text, Seconds since) const override {
        return source.findMade(text, since);
    }

    const CloudNoteSource& source;
    // Mutable because rereadNote is const, and atomic because a pass counts from the send queue
    // while main resets and reads the number.
    mutable std::atomic<int> rereads = 0;
};

// What one run of a send pass cost. `requests` covers everything the service logged during the
// pass, so the `uploads` are among them.
struct Pass {
    double seconds = 0;
    SendTally tally;
    size_t requests = 0;
    int rereads = 0;
    int uploads = 0;
};

// The median growth of the process, in MB, while a listing of 2 GB arrives from the service, which must end
// as `outcome`.
double answerGrowth(const test::Misbehaviour& behaviour, const CloudRefusal& outcome) {
    // One growth per run, each with a server and client of its own, so that no connection or
    // buffer of an earlier run is measured again.
    std::vector<double> growths;
    for (int i = 0; i < 5; ++i) {
        test::MisbehavingServer server(behaviour);
        CloudSetup setup;
        setup.base = QUrl(server.base());
        CloudClient client(setup);
        // Memory freed by the run before goes back to the system, so that this run's growth shows.
        malloc_trim(0);
        // The peak restarts at the present resident size, so the reading below is the level the
        // growth is measured from. It has to follow the trim, or memory about to be given back
        // would raise that level and hide growth.
        resetPeak();
        const double before = peakMegabytes();
        // An unexpected ending is reported on stderr and the run's growth is still recorded.
        if (test::refusalOf(client.fetchNotes(QStringLiteral("token"))) != outcome)
            std::fprintf(stderr, "the 2 GB answer with status %d did not end as it should\n",
                         behaviour.status);
        // Between resets the peak can only rise, so this catches memory that was taken and freed
        // again during the fetch: 40 MB before and a peak of 95 MB give 55 MB, whatever is
        // resident now.
        growths.push_back(peakMegabytes() - before);
    }
    std::sort(growths.begin(), growths.end());
    return growths[growths.size() / 2];
}

// `signInMs` spans both sendCode and signIn, but not the 50 ms wait ahead of them.
struct Stall {
    double longestMs = 0;
    double signInMs = 0;
    double uploadSeconds = 0;
};

// The main thread's longest stall while the send queue uploads 100 MB and the main thread signs in, the
// sign-in starting once the upload is under way.
Stall stallWhileUploading(CloudClient& client, sim::CloudSim& cloud, SerialQueue& queue,
                          const QString& token) {
    using namespace std::chrono;
    const QString email = QStringLiteral("stall@example.com");
    // Filled before the ticks start, so that writing 100 MB on this thread is not taken for a
    // stall. The upload reads it on the queue, and it stays alive until the function returns.
    const QByteArray bytes(100'000'000, 'u');
    Stall stall;
    // The main thread's event loop ticks every millisecond; the longest gap between two ticks is its stall.
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    auto last = steady_clock::now();
    // The handler runs in the main thread's event loop, so a loop held up for 80 ms shows as a gap
    // of about 80 ms at the next tick. An idle loop still gives about 1 ms, never 0.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = steady_clock::now();
        stall.longestMs = std::max(stall.longestMs, duration<double, std::milli>(now - last).count());
        last = now;
    });
    bool signedIn = false;
    // The coroutine reaches its captures through this closure, so the lambda needs a name and must
    // live until the sign-in is over; a temporary would be gone after the first suspension.
    const auto signIn = [&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(milliseconds(50));
        const auto start = steady_clock::now();
        co_await client.sendCode(email);
        co_await client.signIn(email, cloud.lastCode(email).value_or(QString()), QStringLiteral("Bench"));
        stall.signInMs = duration<double, std::milli>(steady_clock::now() - start).count();
        // Set last, so that `signInMs` is already written when the wait at the end of the function
        // lets go.
        signedIn = true;
    };
    ticks.start();
    // Taken again here, since the time spent since `last` was declared would otherwise count as
    // the first gap.
    last = steady_clock::now();
    const auto start = steady_clock::now();
    // A QCoro task starts at once: it runs to its 50 ms sleep and returns here, and the upload
    // begins during that sleep. Started after the upload call instead, the sign-in would run with
    // no upload beside it.
    QCoro::Task<> signing = signIn();
    test::awaitOnQueue<bool>(queue, [&]() -> QCoro::Task<bool> {
        QCoro::Task<> upload = client.putFile(bytes, QStringLiteral("F1"), QStringLiteral("N1"), token);
        co_await std::move(upload);
        co_return true;
    });
    // Read before waiting for the sign-in, so that a slow sign-in does not lengthen the upload's
    // time.
    stall.uploadSeconds = secondsSince(start);
    // The sign-in may outlast the upload. It writes to locals of this function, so returning
    // earlier would leave it with dangling references. The ticks keep waking the loop, and gaps in
    // this stretch count towards the stall too.
    while (!signedIn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticks.stop();
    return stall;
}

// Only a PUT with "/files/" in its path counts as an upload; PUTs to other paths are left out.
int uploadsIn(const std::vector<sim::LoggedRequest>& log) {
    return int(std::count_if(log.begin(), log.end(), [](const sim::LoggedRequest& request) {
        return request.method == QLatin1String("PUT") && request.rawPath.contains(QLatin1String("/files/"));
    }));
}

} // namespace

// The steps build on each other: the first pass fills the cloud that the later passes compare
// with. Wrong note counts or a failed file setup end the run with 1, as the figures after them
// would describe other work. A missed target only shows in the table, and the exit status stays 0.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int notes = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir home;
    // Set before the simulated library is built, so that whatever looks up HOME from here on finds
    // the temporary folder.
    qputenv("HOME", home.path().toUtf8());

    std::printf("Seeding %d tagged notes (about 2 KB each, 5%% with a 100 KB image)...\n", notes);
    // Piped output is held back in a buffer; the flush shows the progress line before the long
    // step starts.
    std::fflush(stdout);
    BearSim bear(home.path());
    const auto ids =
        bear.seed(SeedOptions{.count = notes,
                              .attachmentShare = 0.05,
                              .lockedShare = 0,
                              .textBytes = 2000,
                              .attachmentBytes = 100 * 1024},
                  {QStringLiteral("work"), QStringLiteral("work/plans"), QStringLiteral("home")});

    sim::CloudSim cloud;
    // 2^40, about 1.1 trillion, far beyond what the run sends, so that the account's limit does
    // not cut a pass short.
    cloud.setLimit(QStringLiteral("bench@example.com"), int64_t(1) << 40);
    const QString token = cloud.signedIn(QStringLiteral("bench@example.com"));
    CloudSetup setup;
    setup.base = QUrl(cloud.base());
    CloudClient client(setup);
    const BearNoteSource bearSource{BearLibrary(bear.dataFolder)};
    const CountingSource source(bearSource);
    const CloudSending sending{source, client};
    SerialQueue queue(QStringLiteral("send pass"));
    // The seed's third tag, work/plans, is not listed: its notes are expected to come in through
    // work, and the count check below demands every seeded note.
    const QStringList sync = {QStringLiteral("work"), QStringLiteral("home")};

    // Log and counter are cleared first, so the figures belong to this pass alone. The clock stops
    // before the log is copied and counted.
    const auto runPass = [&] {
        cloud.clearLog();
        source.rereads = 0;
        Pass pass;
        const auto start = std::chrono::steady_clock::now();
        pass.tally = test::awaitOnQueue<SendTally>(queue, [&] {
            return sending.sendPass(
                sync, {}, token, true, [](const CaughtNote&) { return true; }, [](int64_t, int64_t) {});
        });
        pass.seconds = secondsSince(start);
        const auto log = cloud.log();
        pass.requests = log.size();
        pass.uploads = uploadsIn(log);
        pass.rereads = source.rereads;
        return pass;
    };

    std::vector<double> catches;
    // These catches go to bearSource directly and on the main thread, with no queue or network in
    // the time.
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto caught = bearSource.catchNotes(sync, {});
        catches.push_back(secondsSince(start));
        if (caught.size() != size_t(notes)) {
            std::fprintf(stderr, "caught %zu of %d notes\n", caught.size(), notes);
            return 1;
        }
    }
    std::sort(catches.begin(), catches.end());
    const double catchSeconds = catches[catches.size() / 2];

    std::printf("Sending everything...\n");
    std::fflush(stdout);
    // Run once, not five times: after it the cloud holds every note, and a second run would
    // measure a different case.
    const Pass first = runPass();
    if (first.tally.sent != notes) {
        std::fprintf(stderr, "the first pass sent %lld of %d notes\n", (long long)first.tally.sent, notes);
        return 1;
    }
    std::vector<Pass> currents;
    for (int i = 0; i < 5; ++i)
        currents.push_back(runPass());
    std::sort(currents.begin(), currents.end(),
              [](const Pass& a, const Pass& b) { return a.seconds < b.seconds; });
    // The whole run of median time is taken, so its request and re-read counts belong to the time
    // shown.
    const Pass current = currents[currents.size() / 2];
    std::vector<Pass> edits;
    for (int i = 0; i < 5; ++i) {
        // With 10,000 notes the stride picks notes 0, 997, 1994, 2991 and 3988; the remainder
        // keeps the index in range for smaller libraries. The number makes each text new, and
        // #work keeps the note among the synced ones.
        bear.editNote(ids[size_t(i) * 997 % ids.size()],
                      QStringLiteral("# Edited for the benchmark %1\n#work").arg(i));
        // A pass follows each edit, so each finds a single change: one listing and one note PUT,
        // two requests.
        edits.push_back(runPass());
    }
    std::sort(edits.begin(), edits.end(), [](const Pass& a, const Pass& b) { return a.seconds < b.seconds; });
    const Pass edit = edits[edits.size() / 2];

    // 1,000 notes with one attachment of 1 MB each, all hard links of one file so that the disk holds it
    // once; the service answers each upload without keeping it.
    constexpr int uploads = 1000;
    constexpr int64_t megabyte = 1'000'000;
    const QString big = home.filePath(QStringLiteral("big.png"));
    {
        QFile file(big);
        // The enclosing block closes the file, so all its bytes are written out before it is
        // linked and read.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(megabyte, 'u')) != megabyte)
            return 1;
    }
    std::vector<CaughtNote> large;
    for (int i = 0; i < uploads; ++i) {
        const QString id = bear.createNote(QStringLiteral("# Upload %1\n#upload").arg(i));
        const QString file = bear.addAttachment(id, QStringLiteral("big.png"), QByteArray(1, 'u'));
        const QString path = bear.attachmentFolder(file, AttachmentKind::image) + QStringLiteral("/big.png");
        // link() fails when the new name exists, so the one-byte file goes first.
        QFile::remove(path);
        if (::link(QFile::encodeName(big).constData(), QFile::encodeName(path).constData()) != 0)
            return 1;
        // The attachment was added with one byte; the row must state the size of the file now
        // behind the link.
        bear.db().run(QStringLiteral("UPDATE ZSFNOTEFILE SET ZFILESIZE = ? WHERE ZUNIQUEIDENTIFIER = ?"),
                      {SQLValue::integer(megabyte), SQLValue::text(file)});
    }
    large = bearSource.catchNotes({QStringLiteral("upload")}, {});
    // Set only now, as the passes above need a service that keeps what it is sent. It is not taken
    // back before the stall runs.
    cloud.setFault(QStringLiteral("PUT"), QString(), sim::CloudFault::answer(200));
    std::vector<double> peaks;
    // Reset once for all 1,000 uploads, so the second reading cannot be below the first and their
    // difference is what the last 900 added.
    resetPeak();
    test::awaitOnQueue<bool>(queue, [&]() -> QCoro::Task<bool> {
        SendTally tally;
        tally.limit = int64_t(1) << 40;
        for (size_t i = 0; i < large.size(); ++i) {
            QCoro::Task<> sent = sending.sendNote(large[i], std::nullopt, token, tally);
            co_await std::move(sent);
            // The simulated service's log lives in this process; left to grow, it would count as
            // memory of the uploads.
            cloud.clearLog();
            // True at i = 99 and i = 999, which gives the two readings the verdict compares.
            if (i + 1 == 100 || i + 1 == large.size())
                peaks.push_back(peakMegabytes());
        }
        co_return true;
    });

    std::printf("Uploading 100 MB while signing in...\n");
    std::fflush(stdout);
    std::vector<Stall> stalls;
    for (int i = 0; i < 3; ++i)
        stalls.push_back(stallWhileUploading(client, cloud, queue, token));
    // Sorted by stall, so the sign-in and upload times shown come from the run with the median
    // stall.
    std::sort(stalls.begin(), stalls.end(),
              [](const Stall& a, const Stall& b) { return a.longestMs < b.longestMs; });
    const Stall stall = stalls[stalls.size() / 2];

    constexpr qint64 twoGigabytes = 2'000'000'000;
    std::printf("Answering 2 GB listings...\n");
    std::fflush(stdout);
    const double chunkedGrowth =
        answerGrowth(test::Misbehaviour::chunks(200, twoGigabytes), CloudRefusal::unreadable());
    // Here the size is announced before the body, while a chunked answer reveals it only as it
    // arrives; the cap has to hold in both cases.
    const double sizedGrowth =
        answerGrowth(test::Misbehaviour::sized(200, twoGigabytes), CloudRefusal::unreadable());
    // A refusal of the token: its body is no more welcome than a listing's.
    const double chunkedRefusalGrowth =
        answerGrowth(test::Misbehaviour::chunks(401, twoGigabytes), CloudRefusal::signInAgain());
    const double sizedRefusalGrowth =
        answerGrowth(test::Misbehaviour::sized(401, twoGigabytes), CloudRefusal::signInAgain());
    // The default setup's cap, the same one answerGrowth's clients use, turned from bytes into MB,
    // plus 16 MB for everything else: a cap of 64 MB would allow 80 MB.
    const double growthLimit = double(CloudSetup().answerCap) / (1024 * 1024) + 16;

    const bool currentMet =
        current.seconds <= 1.0 && current.requests == 1 && current.rereads == 0 && current.uploads == 0;
    const bool editMet = edit.requests == 2 && edit.rereads == 1;
    // The size is tested first, as it guards the two indexes. The 10 MB of slack are little
    // against 900 MB sent in between: holding on to just 11 of those uploads would exceed them.
    const bool uploadMet = peaks.size() == 2 && peaks[1] <= peaks[0] + 10;
    std::printf("\n| measure | time | requests | re-reads | uploads | target | |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::printf("| one catch of %d notes (median of 5) | %.1f ms | | | | | |\n", notes, catchSeconds * 1000);
    std::printf("| first pass, sending everything | %.2f s | %zu | %d | %d | | |\n", first.seconds,
                first.requests, first.rereads, first.uploads);
    std::printf(
        "| pass, the cloud holds every mark (median of 5) | %.1f ms | %zu | %d | %d | ≤ 1 s, one listing, "
        "no re-read, no upload | %s |\n",
        current.seconds * 1000, current.requests, current.rereads, current.uploads, verdict(currentMet));
    std::printf(
        "| pass after one edit (median of 5) | %.1f ms | %zu | %d | %d | one listing, one note PUT | %s |\n",
        edit.seconds * 1000, edit.requests, edit.rereads, edit.uploads, verdict(editMet));
    std::printf(
        "| peak memory after 100 and %d uploads of 1 MB | %.0f MB, %.0f MB | | | | no growth with the count "
        "| %s |\n\n",
        uploads, peaks.empty() ? 0.0 : peaks[0], peaks.size() < 2 ? 0.0 : peaks[1], verdict(uploadMet));

    std::printf(
        "| growth while 2 GB arrive chunked, and with a length (median of 5) | %.0f MB, %.0f MB | | | | "
        "≤ the cap + 16 MB (%.0f MB) | %s |\n\n",
        chunkedGrowth, sizedGrowth, growthLimit,
        verdict(chunkedGrowth <= growthLimit && sizedGrowth <= growthLimit));
    std::printf("| growth while a 401 of 2 GB arrives chunked, and with a length (median of 5) | %.0f MB, "
                "%.0f MB | | | "
                "| ≤ the cap + 16 MB (%.0f MB) | %s |\n\n",
                chunkedRefusalGrowth, sizedRefusalGrowth, growthLimit,
                verdict(chunkedRefusalGrowth <= growthLimit && sizedRefusalGrowth <= growthLimit));

    // Met only if both hold: no gap of 50 ms or more, and a sign-in shorter than the upload it ran
    // beside.
    std::printf(
        "| main thread's longest stall while an upload of 100 MB and a sign-in run (median of 3) | %.1f ms | "
        "| | | < 50 ms; sign-in %.0f ms, upload %.2f s | %s |\n\n",
        stall.longestMs, stall.signInMs, stall.uploadSeconds,
        verdict(stall.longestMs < 50 && stall.signInMs < stall.uploadSeconds * 1000));

    // The main figures once more as bare name=value lines, easy to pick out by script; a peak that
    // was not taken prints as 0.
    std::printf("catch_ms=%.1f\n", catchSeconds * 1000);
    std::printf("first_pass_s=%.2f\n", first.seconds);
    std::printf("current_pass_ms=%.1f\n", current.seconds * 1000);
    std::printf("current_pass_requests=%zu\n", current.requests);
    std::printf("edit_pass_ms=%.1f\n", edit.seconds * 1000);
    std::printf("edit_pass_requests=%zu\n", edit.requests);
    std::printf("upload_peak_mb=%.0f\n", peaks.size() < 2 ? 0.0 : peaks[1]);
    std::printf("upload_peak_100_mb=%.0f\n", peaks.empty() ? 0.0 : peaks[0]);
    std::printf("answer_growth_mb_chunked=%.0f\n", chunkedGrowth);
    std::printf("answer_growth_mb_sized=%.0f\n", sizedGrowth);
    std::printf("answer_growth_mb_401_chunked=%.0f\n", chunkedRefusalGrowth);
    std::printf("answer_growth_mb_401_sized=%.0f\n", sizedRefusalGrowth);
    std::printf("main_stall_ms=%.1f\n", stall.longestMs);
    std::printf("stall_sign_in_ms=%.0f\n", stall.signInMs);
    std::printf("stall_upload_s=%.2f\n", stall.uploadSeconds);
    return 0;
}
