// Times the tag list of the chooser page with thousands of Bear tags, offscreen: one keystroke in its search
// field (the rows narrowed and the list painted), a change of the cloud model that touches neither the tags
// nor the choice (as each "Sending n of m" step is), and opening a branch.
#include "BenchMeasures.h"
#include "cloud/CloudTagList.h"
#include "ui/LazyList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace quillby;

namespace {

constexpr int runs = 5;
constexpr double keystrokeGoalMs = 16;

// Tags three levels deep, in the shape of a large collection: areas, projects, items.
QStringList manyTags(int count) {
    QStringList tags;
    tags.reserve(count);
    for (int i = 0; i < count; ++i)
        tags << QStringLiteral("Area %1/project-%2/item %3").arg(i % 23).arg((i / 23) % 61).arg(i);
    return tags;
}

double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `step` once, then lets the list repaint; the time of both.
double timed(CloudTagList& list, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    list.list().viewport()->repaint();
    return elapsedMs(timer);
}

struct Figures {
    double keystroke = 0;
    double modelChange = 0;
    double openBranch = 0;
};

Figures measure(int tagCount) {
    QTemporaryDir folder;
    auto defaults =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    const QStringList tags = manyTags(tagCount);
    CloudChoice choice;
    choice.sync = QStringList{QStringLiteral("area 3"), QStringLiteral("area 5/project-7")};
    choice.exclude = QStringList{QStringLiteral("area 3/project-2")};
    CloudTagList list({[&] { return tags; }, [&] { return choice; }, [](const QString&, auto) {}}, defaults);
    list.resize(400, 600);
    static_cast<QWidget&>(list).show();
    QCoreApplication::processEvents();

    Figures figures;
    std::vector<double> keystrokes;
    std::vector<double> changes;
    std::vector<double> opens;
    const QString word = QStringLiteral("item 1");
    for (int run = 0; run < runs; ++run) {
        for (qsizetype letters = 1; letters <= word.size(); ++letters)
            keystrokes.push_back(timed(list, [&] { list.searchField().setText(word.left(letters)); }));
        while (!list.searchField().text().isEmpty()) {
            const QString shorter = list.searchField().text().chopped(1);
            keystrokes.push_back(timed(list, [&] { list.searchField().setText(shorter); }));
        }
        changes.push_back(timed(list, [&] { list.refresh(); }));
        opens.push_back(timed(list, [&] { list.toggleOpen(QStringLiteral("area 4")); }));
    }
    figures.keystroke = median(keystrokes);
    figures.modelChange = median(changes);
    figures.openBranch = median(opens);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-28s %13s %15s %14s\n", "tag list, medians", "keystroke ms", "model change ms",
                "open branch ms");
    double worst = 0;
    for (const int count : {5000, 20000}) {
        const Figures figures = measure(count);
        std::printf("  %6d tags %16s %13.1f %15.1f %14.1f\n", count, "", figures.keystroke,
                    figures.modelChange, figures.openBranch);
        if (count == 20000)
            worst = figures.keystroke;
    }
    std::printf("tag_keystroke_ms=%.1f (goal <= %.0f at 20,000 tags: %s)\n", worst, keystrokeGoalMs,
                bench::verdict(worst <= keystrokeGoalMs));
    return 0;
}
