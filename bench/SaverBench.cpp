// The Saver on a simulated Bear library of 10,000 notes: the first full save against a bare loop of as many
// durable SQLite commits, run before and after it, a full check with nothing changed, and an ordinary pass
// after one edit. A first save into a second history runs while the main thread reads it every few
// milliseconds, as the history page would; the longest of those reads is the longest the main thread
// waited on the store's lock. Those reads contend for the lock, so that save is not the one compared with
// the commit loop. Below the table, the floors of (a) and (c): the first save's rows written again with
// nothing else, and the bare time of the statements every pass runs over Bear's database.
//
//   saver [NOTES]

#include "BearSim.h"
#include "BenchMeasures.h"
#include "SaverFloors.h"
#include "bear/Saver.h"
#include "platform/BearPaths.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/SaverTestPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

using namespace quillby;
using namespace quillby::bench;

namespace {

// CPU seconds of the calling thread: the wall time less the waits for the disk.
double threadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Figure {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMB = 0;
    int commits = 0;
    // Of the main thread's reads during the pass, when it read.
    double longestReadMs = 0;
    int reads = 0;
};

constexpr auto readInterval = std::chrono::milliseconds(5);

int countCommit(void* counter) {
    ++*static_cast<int*>(counter);
    return 0;
}

// Runs one pass on the Saver's queue, counting the history's commits. With `readNote`, the calling thread
// meanwhile reads that note's summary every few milliseconds and times each read.
Figure measurePass(Saver& saver, bool fullCheck, const char* name, const QString& readNote = {}) {
    Figure figure;
    const auto store = saver.store();
    sqlite3_commit_hook(HistoryStoreTestPeer::db(*store).handle(), countCommit, &figure.commits);
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    const auto pass = [&] {
        const double cpu = threadCPUSeconds();
        const SavingState state = SaverTestPeer::savePass(saver, fullCheck, [](const SavingState&) {});
        figure.cpuSeconds = threadCPUSeconds() - cpu;
        return state;
    };
    SavingState answer;
    if (readNote.isEmpty()) {
        answer = saver.queue.sync(pass);
    } else {
        std::atomic<bool> done = false;
        saver.queue.async([&] {
            answer = pass();
            done = true;
        });
        while (!done) {
            const auto read = std::chrono::steady_clock::now();
            store->noteSummary(readNote);
            figure.longestReadMs = std::max(figure.longestReadMs, secondsSince(read) * 1000);
            ++figure.reads;
            std::this_thread::sleep_for(readInterval);
        }
    }
    figure.seconds = secondsSince(start);
    figure.peakMB = peakMegabytes();
    sqlite3_commit_hook(HistoryStoreTestPeer::db(*store).handle(), nullptr, nullptr);
    if (!answer.is(SavingState::Kind::saving)) {
        const QString why = answer.stop     ? answer.stop->description()
                            : answer.access ? QStringLiteral("Bear cannot be read: ") + answer.access->message
                                            : QStringLiteral("no answer");
        std::fprintf(stderr, "%s did not end in saving: %s\n", name, why.toUtf8().constData());
        std::exit(1);
    }
    return figure;
}

// As many durable commits as the first save made, each of its average size, with the history's pragmas.
Figure measureBaseline(const QString& path, int commits, int64_t bytesPerCommit) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const auto exec = [db](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "baseline: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    };
    exec("PRAGMA journal_mode = DELETE");
    exec("PRAGMA synchronous = FULL");
    exec("PRAGMA fullfsync = ON");
    exec("PRAGMA foreign_keys = ON");
    exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, data BLOB NOT NULL)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rows (data) VALUES (?)", -1, &insert, nullptr);
    std::mt19937 random(7);
    std::string bytes(size_t(bytesPerCommit), '\0');
    for (char& byte : bytes)
        byte = char(random());

    Figure figure;
    figure.commits = commits;
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCPUSeconds();
    for (int i = 0; i < commits; ++i) {
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_blob(insert, 1, bytes.data(), int(bytes.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        exec("COMMIT");
    }
    figure.seconds = secondsSince(start);
    figure.cpuSeconds = threadCPUSeconds() - cpu;
    figure.peakMB = peakMegabytes();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return figure;
}

constexpr int fullCheckRuns = 3;
constexpr int editRuns = 5;

// The run of median time, with the highest peak of all runs.
Figure median(std::vector<Figure> figures) {
    double peak = 0;
    for (const Figure& figure : figures)
        peak = std::max(peak, figure.peakMB);
    std::sort(figures.begin(), figures.end(),
              [](const Figure& a, const Figure& b) { return a.seconds < b.seconds; });
    Figure middle = figures[figures.size() / 2];
    middle.peakMB = peak;
    return middle;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int notes = argc > 1 ? std::atoi(argv[1]) : 10000;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());

    std::printf("Seeding %d notes (about 2 KB each, 5%% with a 100 KB image, 2%% locked)...\n", notes);
    std::fflush(stdout);
    BearSim sim(home.path());
    const auto ids = sim.seed(SeedOptions{.count = notes,
                                          .attachmentShare = 0.05,
                                          .lockedShare = 0.02,
                                          .textBytes = 2000,
                                          .attachmentBytes = 100 * 1024});

    // Bear installed, so that every pass runs the program's own access check.
    QDir().mkpath(home.filePath(QStringLiteral("Applications/Bear.app/Contents")));
    QFile plist(home.filePath(QStringLiteral("Applications/Bear.app/Contents/Info.plist")));
    if (!plist.open(QIODevice::WriteOnly) ||
        plist.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                    "<string>net.shinyfrog.bear</string></dict></plist>") < 0)
        return 1;
    plist.close();
    // The first save, with the main thread reading as the history page would: its reads wait on the
    // store's lock, which is what store_lock_wait_ms reports.
    SaverSetup readingSetup;
    readingSetup.historyFolder = home.filePath(QStringLiteral("read-history"));
    auto reading = Saver::make(std::move(readingSetup));
    const Figure firstRead = measurePass(*reading, true, "the first save with reads", ids.front());
    const int64_t historyBytes = QFileInfo(reading->store()->databasePath()).size();
    const int64_t bytesPerCommit = historyBytes / std::max(firstRead.commits, 1);
    reading.reset();

    // The first save alone, between two runs of the bare commit loop: the disk's speed drifts over a run,
    // so the save is compared with the mean of the loop before and after it.
    const Figure before = measureBaseline(home.filePath(QStringLiteral("baseline-before.sqlite")),
                                          firstRead.commits, bytesPerCommit);
    auto saver = Saver::make();
    const Figure first = measurePass(*saver, true, "the first save");
    const Figure after = measureBaseline(home.filePath(QStringLiteral("baseline-after.sqlite")),
                                         firstRead.commits, bytesPerCommit);
    const double baselineSeconds = (before.seconds + after.seconds) / 2;

    // The short passes are repeated and their medians taken, since one run of them is at the mercy of a
    // slow fsync or a busy machine.
    std::vector<Figure> checks;
    for (int i = 0; i < fullCheckRuns; ++i)
        checks.push_back(measurePass(*saver, true, "the full check"));
    const Figure check = median(checks);
    std::vector<Figure> edits;
    for (int i = 0; i < editRuns; ++i) {
        sim.editNote(ids[(ids.size() / 2 + size_t(i) * 97) % ids.size()],
                     QStringLiteral("Edited for the benchmark\nwith a new line %1").arg(i));
        edits.push_back(measurePass(*saver, false, "the pass after an edit"));
    }
    const Figure edit = median(edits);
    const double statementsMs = passStatementsMs(bearDatabasePath(), editRuns);
    // Last, as it holds the whole history in memory for a while, which would count in the passes' peak.
    const double replay = replaySeconds(saver->store()->databasePath(),
                                        home.filePath(QStringLiteral("replay.sqlite")), first.commits);

    const double ratio = first.seconds / baselineSeconds;
    const double peak = std::max({firstRead.peakMB, first.peakMB, check.peakMB, edit.peakMB});
    std::printf("\n| measure | wall time | CPU time | peak memory | history commits | target | |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::printf("| (a) first full save | %.2f s | %.2f s | %.0f MB | %d | ≤ 1.3 × baseline (%.2f ×) | %s |\n",
                first.seconds, first.cpuSeconds, first.peakMB, first.commits, ratio, verdict(ratio <= 1.3));
    for (const auto& [name, figure] : {std::pair{"before", before}, std::pair{"after", after}})
        std::printf(
            "| baseline %s (a): %d durable commits of %lld bytes | %.2f s | %.2f s | %.0f MB | %d | | |\n",
            name, figure.commits, (long long)bytesPerCommit, figure.seconds, figure.cpuSeconds, figure.peakMB,
            figure.commits);
    std::printf("| first full save, main thread reading every 5 ms | %.2f s | %.2f s | %.0f MB | %d | | |\n",
                firstRead.seconds, firstRead.cpuSeconds, firstRead.peakMB, firstRead.commits);
    std::printf(
        "| (b) full check, nothing changed (median of %d) | %.3f s | %.3f s | %.0f MB | %d | ≤ 1 s | %s |\n",
        fullCheckRuns, check.seconds, check.cpuSeconds, check.peakMB, check.commits,
        verdict(check.seconds <= 1.0));
    std::printf("| (c) ordinary pass after one edit (median of %d) | %.1f ms | %.1f ms | %.0f MB | %d | ≤ 50 "
                "ms | %s |\n",
                editRuns, edit.seconds * 1000, edit.cpuSeconds * 1000, edit.peakMB, edit.commits,
                verdict(edit.seconds <= 0.05));
    std::printf("| peak memory of all passes | | | %.0f MB | | ≤ 200 MB | %s |\n", peak,
                verdict(peak <= 200));
    std::printf(
        "| longest main-thread read during the save with reads, of %d reads | %.1f ms | | | | | |\n\n",
        firstRead.reads, firstRead.longestReadMs);
    std::printf("| floor | time | of baseline |\n|---|---|---|\n");
    std::printf(
        "| (a) the first save's rows written again, one note a commit, nothing else | %.2f s | %.2f × |\n",
        replay, replay / baselineSeconds);
    std::printf(
        "| (c) the count and the signature query over Bear's database, bare (median of %d) | %.1f ms | |\n\n",
        editRuns, statementsMs);

    std::printf("first_save_s=%.3f\n", first.seconds);
    std::printf("first_save_with_reads_s=%.3f\n", firstRead.seconds);
    std::printf("baseline_before_s=%.3f\n", before.seconds);
    std::printf("baseline_after_s=%.3f\n", after.seconds);
    std::printf("first_save_ratio=%.3f\n", ratio);
    std::printf("full_check_s=%.3f\n", check.seconds);
    std::printf("edit_pass_ms=%.1f\n", edit.seconds * 1000);
    std::printf("peak_mb=%.0f\n", peak);
    std::printf("store_lock_wait_ms=%.1f\n", firstRead.longestReadMs);
    std::printf("first_save_floor_ratio=%.3f\n", replay / baselineSeconds);
    std::printf("edit_statements_ms=%.1f\n", statementsMs);
    return 0;
}
