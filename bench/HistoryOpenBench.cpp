// Times opening the history page of a note with 10,000 versions: the history query, the grouping into
// days and runs, and the first paint of the page with its version list, offscreen.
#include "history/HistoryModel.h"
#include "history/HistoryView.h"
#include "store/HistoryStore.h"
#include "store/SQLiteConnection.h"
#include "support/HistoryStoreTestPeer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace quillby;

namespace {

constexpr int versionCount = 10000;
constexpr int runs = 7;

QString noteText(int version, std::mt19937& random) {
    QStringList lines{QStringLiteral("# Long running note"), QString()};
    for (int line = 0; line < 30; ++line)
        lines << QStringLiteral("- line %1 of the note, with a few words that stay the same").arg(line);
    lines[2 + int(random() % 30)] += QStringLiteral(" edit %1").arg(version);
    return lines.join(u'\n');
}

// Saves a note's versions going back in time from `newest`, each `gap()` seconds before the next.
template <typename Gap> void saveVersions(HistoryStore& store, const QString& id, Seconds newest, Gap gap) {
    std::mt19937 random(7);
    std::vector<Seconds> times(versionCount);
    Seconds at = newest;
    for (Seconds& time : times) {
        time = at;
        at -= gap(random);
    }
    std::reverse(times.begin(), times.end());
    for (int i = 0; i < versionCount; ++i) {
        BearNote note;
        note.id = id;
        note.title = QStringLiteral("Long running note");
        note.text = noteText(i, random);
        note.created = times.front();
        note.modified = times[size_t(i)];
        store.save(note, QStringLiteral("mark"), times[size_t(i)] + 1);
    }
}

double elapsedMs(QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Timing {
    double first = 0;
    double median = 0;
    double query = 0; // the store's list of versions and the grouping alone, median
    size_t rows = 0;
};

Timing timeOpening(HistoryModel& model, HistoryView& view, const std::shared_ptr<HistoryStore>& store,
                   const QString& id) {
    std::vector<double> opens;
    std::vector<double> queries;
    for (int run = 0; run < runs; ++run) {
        // Another note first, so that every opening builds the list afresh.
        model.open(QStringLiteral("small"), store);
        view.refresh();
        view.grab();

        QElapsedTimer timer;
        timer.start();
        model.open(id, store);
        view.refresh();
        const QPixmap page = view.grab();
        opens.push_back(elapsedMs(timer));

        timer.restart();
        const auto days = groupByDay(store->versionsOfNote(id), model.calendar());
        queries.push_back(elapsedMs(timer));
    }
    Timing timing;
    timing.first = opens.front();
    timing.rows = model.rows().size();
    std::sort(opens.begin(), opens.end());
    std::sort(queries.begin(), queries.end());
    timing.median = opens[opens.size() / 2];
    timing.query = queries[queries.size() / 2];
    return timing;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const auto store = HistoryStore::open(folder.filePath(QStringLiteral("history")));
    // Setting up need not survive a crash of the machine.
    HistoryStoreTestPeer::db(*store).run(QStringLiteral("PRAGMA synchronous = OFF"));

    const Seconds now = 1710514800.0;
    std::printf("saving %d versions of two notes…\n", versionCount);
    std::fflush(stdout);
    // Sessions of quick edits folded into runs, hours or days apart.
    saveVersions(*store, QStringLiteral("mixed"), now - 600, [](std::mt19937& random) {
        return random() % 10 < 7 ? 20.0 + double(random() % 30) : 3600.0 + double(random() % 170000);
    });
    // Every version on its own row: the longest list.
    saveVersions(*store, QStringLiteral("apart"), now - 600,
                 [](std::mt19937& random) { return 300.0 + double(random() % 3000); });
    BearNote small;
    small.id = QStringLiteral("small");
    small.title = QStringLiteral("Small");
    small.text = QStringLiteral("small");
    small.modified = now - 60;
    store->save(small, QStringLiteral("mark"), now - 59);

    HistoryModel model;
    model.clock = [now] { return now; };
    model.setSavingIsLevel(true);
    HistoryView view(model);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();

    std::printf("%-44s %8s %9s %10s %8s\n", "history page, 10,000 versions", "first ms", "median ms",
                "query+days", "rows");
    double worst = 0;
    for (const char* id : {"mixed", "apart"}) {
        const Timing timing = timeOpening(model, view, store, QString::fromLatin1(id));
        std::printf("%-44s %8.1f %9.1f %10.1f %8zu\n",
                    id[0] == 'm' ? "  runs of quick edits, days apart" : "  every version on its own row",
                    timing.first, timing.median, timing.query, timing.rows);
        worst = std::max(worst, timing.median);
    }
    std::printf("history_open_ms=%.1f\n", worst);
    return 0;
}
