// Times the version diff against git's word diff on the same files, and the note renderer.
#include "history/NoteChanges.h"
#include "history/NoteRenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

using namespace quillby;

namespace {

const char* const words[] = {"note",  "plan",  "garden", "write",  "river",   "quick",  "brown",  "table",
                             "light", "paper", "window", "yellow", "stone",   "cloud",  "ember",  "marble",
                             "sugar", "north", "violet", "harbor", "lantern", "meadow", "copper", "thistle"};

// Makes random but repeatable text: with a given standard library, the seed fixes the whole
// sequence. Every pick advances the one engine, so adding, dropping or reordering calls changes
// all text made after them, and with it the inputs of later measurements.
class TextMaker {
public:
    explicit TextMaker(unsigned seed) : random(seed) {}

    QString word() { return QString::fromLatin1(words[pick(std::size(words))]); }

    QString sentence(int count) {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << word();
        parts << QString::number(pick(100000)); // keeps most lines distinct, as in real notes
        return parts.join(u' ');
    }

    // Prose with the blocks of a real note: headings, lists, to-dos, quotes, blank lines.
    QStringList noteLines(int count) {
        QStringList lines;
        while (lines.size() < count) {
            // Draws 0 to 4 give a heading, a list item, a to-do, a blank line or a quote, one
            // tenth each. Draws 5 to 9 all give prose, so about half the lines are plain
            // sentences.
            switch (pick(10)) {
            case 0:
                lines << "## " + sentence(3);
                break;
            case 1:
                lines << "- " + sentence(6);
                break;
            case 2:
                lines << "- [ ] " + sentence(5);
                break;
            case 3:
                lines << "";
                break;
            case 4:
                lines << "> " + sentence(8);
                break;
            default:
                lines << sentence(12);
                break;
            }
        }
        return lines;
    }

    // Uniform from 0 to n - 1, so n must be at least 1: with 0, the unsigned n - 1 would wrap to
    // the largest size_t.
    int pick(size_t n) { return int(std::uniform_int_distribution<size_t>(0, n - 1)(random)); }

private:
    std::mt19937 random;
};

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon keeps a field from matching a longer name that starts the same. std::stol then
    // skips the blanks before the number and stops at the unit, so "VmHWM:   2048 kB" gives 2048.
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

struct Measure {
    double ms = 0;
    double mb = 0;
};

// The best of several runs, and the resident memory the first run added at its peak. A slow case stops
// repeating once it has taken a few seconds, so that a regression still finishes.
Measure measure(int runs, const std::function<void()>& work) {
    malloc_trim(0);                                // so that freed memory is not reused unseen
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the present size
    // Read after the trim and the reset, so that it and the new peak start from about the same
    // size and their difference is what the work added.
    const long before = statusKilobytes("VmRSS");
    Measure result{1e300, 0};
    double total = 0;
    // The total is checked between runs, not during one: with runs of 2,000 ms the second still
    // starts and the third does not, while a single run of 10 seconds completes and is the last.
    for (int i = 0; i < runs && total < 3000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        result.ms = std::min(result.ms, ms);
        total += ms;
        // Taken from the first run alone, as later runs can reuse memory it freed. The status is
        // read after the clock has stopped, and std::max turns a negative difference into 0.
        if (i == 0)
            result.mb = std::max(0L, statusKilobytes("VmHWM") - before) / 1024.0;
    }
    return result;
}

// Gives git's best time in milliseconds, or -1 when a file cannot be opened or a run of git fails.
// The time includes starting the process. The memory figure is dropped, since it covers this
// process and not git's.
double gitWordDiff(const QString& before, const QString& after, int runs) {
    QTemporaryDir folder;
    for (const auto& [name, text] : {std::pair("before.md", before), std::pair("after.md", after)}) {
        // Destroyed at the end of each turn of the loop, which closes the file and flushes the
        // text before git reads it.
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write(text.toUtf8());
    }
    bool ran = true;
    const Measure git = measure(runs, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start("git", {"diff", "--no-index", "--word-diff", folder.filePath("before.md"),
                              folder.filePath("after.md")});
        // git answers 1 when the files differ
        ran = ran && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() <= 1;
    });
    return ran ? git.ms : -1;
}

// Takes the list by value, so the caller's lines stay as they were for the old text. A line can be
// picked more than once, so edits is an upper bound on the lines changed.
QString scatteredEdits(QStringList lines, TextMaker& maker, int edits) {
    for (int i = 0; i < edits; ++i) {
        QString& line = lines[maker.pick(lines.size())];
        line = line.isEmpty() ? maker.sentence(4) : line + " " + maker.word();
    }
    return lines.join(u'\n');
}

QString longLine(TextMaker& maker, int bytes) {
    QString line;
    // Overshoots by at most 7 characters, as the longest words have 7 letters and a space follows
    // each. The words are ASCII, so characters and UTF-8 bytes agree.
    while (line.size() < bytes)
        line += maker.word() + u' ';
    return line;
}

// One line of text repeated to the given length, as code pasted outside a fence.
QString repeatedLine(const QString& piece, int bytes) {
    QString line;
    // Adds whole pieces, so piece must not be empty or the loop would not end. The 8 characters of
    // "int *p, " fill 20 KB with exactly 2,560 copies.
    while (line.size() < bytes)
        line += piece;
    return line;
}

// About 200 KB: headings, paragraphs with inline styles, lists, to-dos, a table and code blocks.
QString largeNote(TextMaker& maker) {
    QStringList lines;
    // Stops 2,000 characters short of 200 KB because each round adds a whole block and overshoots.
    // Joining all the lines every round is costly, but it happens outside the timing.
    while (lines.join(u'\n').size() < 200 * 1024 - 2000) {
        lines << "# " + maker.sentence(3) << "";
        for (int i = 0; i < 6; ++i)
            lines << maker.sentence(10) + " **" + maker.word() + "** and [link](https://example.com/" +
                         maker.word() + ") #" + maker.word() + " `code` _" + maker.word() + "_";
        for (int i = 0; i < 6; ++i)
            lines << "- " + maker.sentence(6) << "    - " + maker.sentence(4) << "- [x] " + maker.sentence(3);
        lines << "| Name | Size | Note |"
              << "|---|---|---|";
        for (int i = 0; i < 8; ++i)
            lines << "| " + maker.word() + " | " + QString::number(i) + " | " + maker.sentence(3) + " |";
        lines << "```";
        for (int i = 0; i < 8; ++i)
            lines << "let " + maker.word() + " = " + QString::number(i) + " // **not bold**";
        lines << "```"
              << "---"
              << "";
    }
    return lines.join(u'\n');
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this must come first. A value
    // set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TextMaker maker(20240601);

    const QStringList noteLines = maker.noteLines(5000);
    const QString scatteredBefore = noteLines.join(u'\n');
    const QString scatteredAfter = scatteredEdits(noteLines, maker, 50);
    // markChanges takes the new text first, while gitWordDiff takes the old one first.
    const Measure scattered = measure(20, [&] { markChanges(scatteredAfter, scatteredBefore); });
    const double gitScattered = gitWordDiff(scatteredBefore, scatteredAfter, 5);

    TextMaker otherMaker(7);
    const QString unrelatedBefore = maker.noteLines(20000).join(u'\n');
    const QString unrelatedAfter = otherMaker.noteLines(20000).join(u'\n');
    const Measure unrelated = measure(3, [&] { markChanges(unrelatedAfter, unrelatedBefore); });
    const double gitUnrelated = gitWordDiff(unrelatedBefore, unrelatedAfter, 3);

    // The worst case for the line difference: many equal lines in a different order on both sides.
    QStringList fewLines;
    for (int i = 0; i < 40; ++i)
        fewLines << maker.sentence(5);
    QStringList shuffledBefore, shuffledAfter;
    for (int i = 0; i < 20000; ++i) {
        // Both sides draw separately from the same 40 lines, so each line appears about 500 times
        // per side, in unrelated places.
        shuffledBefore << fewLines[maker.pick(fewLines.size())];
        shuffledAfter << fewLines[maker.pick(fewLines.size())];
    }
    const QString shuffledOld = shuffledBefore.join(u'\n');
    const QString shuffledNew = shuffledAfter.join(u'\n');
    const Measure shuffled = measure(5, [&] { markChanges(shuffledNew, shuffledOld); });
    const double gitShuffled = gitWordDiff(shuffledOld, shuffledNew, 5);

    const QString longBefore = longLine(maker, 1024 * 1024);
    QString longAfter = longBefore;
    const qsizetype middle = longAfter.indexOf(u' ', longAfter.size() / 2);
    // Goes in right after a space and brings none of its own, so it joins the next word: "river
    // stone" becomes "river changedstone", one word changed and none added.
    longAfter.insert(middle + 1, "changed");
    const Measure longLineDiff = measure(5, [&] { markChanges(longAfter, longBefore); });
    const double gitLongLine = gitWordDiff(longBefore, longAfter, 3);

    // One long line written anew: the word difference of a single pair over the whole line.
    TextMaker rewriter(99);
    // The two lines come from separate engines but share the same 24 words, so they still have
    // many words in common by chance. Calling this with 100 KB and then 200 KB shows how the cost
    // grows: about twice the time is linear, four times quadratic.
    const auto rewrittenLine = [&](int bytes) {
        const QString before = longLine(maker, bytes);
        const QString after = longLine(rewriter, bytes);
        return measure(5, [&] { markChanges(after, before); });
    };
    const Measure rewritten = rewrittenLine(100 * 1024);
    const Measure rewrittenLarge = rewrittenLine(200 * 1024);

    const QString note = largeNote(maker);
    const Measure render = measure(5, [&] { renderNote(note, {}, 460); });
    // Openers without a closer: every one of them looks along the rest of the line.
    const QString pointers = repeatedLine("int *p, ", 20 * 1024);
    const Measure renderPointers = measure(5, [&] { renderNote(pointers, {}, 460); });
    const QString stars = repeatedLine(" *a", 30 * 1024);
    const Measure renderStars = measure(5, [&] { renderNote(stars, {}, 460); });
    // Ten times the length of pointers, so a linear renderer takes about ten times as long and a
    // quadratic one about a hundred times.
    const QString manyPointers = repeatedLine("int *p, ", 200 * 1024);
    const Measure renderManyPointers = measure(5, [&] { renderNote(manyPointers, {}, 460); });

    std::printf("%-44s %10s %10s %10s\n", "", "ours ms", "ours MB", "git ms");
    const auto row = [](const char* name, const Measure& ours, double git) {
        // The temporary QByteArray lives until the whole printf expression ends, so its pointer
        // stays valid during the call.
        std::printf("%-44s %10.1f %10.1f %10s\n", name, ours.ms, ours.mb,
                    git < 0 ? "-" : QByteArray::number(git, 'f', 1).constData());
    };
    row("diff: 5,000 lines, 50 scattered edits", scattered, gitScattered);
    row("diff: two unrelated 20,000-line notes", unrelated, gitUnrelated);
    row("diff: 20,000 lines drawn from 40, shuffled", shuffled, gitShuffled);
    row("diff: 1 MB single line, one word changed", longLineDiff, gitLongLine);
    row("diff: one 100 KB line, rewritten", rewritten, -1);
    row("diff: one 200 KB line, rewritten", rewrittenLarge, -1);
    row(qPrintable(QString("render: %1 KB note").arg(note.size() / 1024)), render, -1);
    row("render: 'int *p, ' repeated to 20 KB", renderPointers, -1);
    row("render: 'int *p, ' repeated to 200 KB", renderManyPointers, -1);
    row("render: ' *a' repeated to 30 KB", renderStars, -1);
    std::printf("\n");

    std::printf("diff_scattered_ms=%.2f\n", scattered.ms);
    // Unlike the table, which shows a dash, these lines print a failed git run as -1.00.
    std::printf("git_scattered_ms=%.2f\n", gitScattered);
    std::printf("diff_unrelated_ms=%.2f\n", unrelated.ms);
    std::printf("diff_unrelated_mb=%.2f\n", unrelated.mb);
    std::printf("git_unrelated_ms=%.2f\n", gitUnrelated);
    std::printf("diff_shuffled_ms=%.2f\n", shuffled.ms);
    std::printf("diff_shuffled_mb=%.2f\n", shuffled.mb);
    std::printf("git_shuffled_ms=%.2f\n", gitShuffled);
    std::printf("diff_longline_ms=%.2f\n", longLineDiff.ms);
    std::printf("diff_longline_mb=%.2f\n", longLineDiff.mb);
    std::printf("git_longline_ms=%.2f\n", gitLongLine);
    std::printf("diff_rewritten_line_ms=%.2f\n", rewritten.ms);
    std::printf("diff_rewritten_200kb_line_ms=%.2f\n", rewrittenLarge.ms);
    std::printf("render_ms=%.2f\n", render.ms);
    std::printf("render_mb=%.2f\n", render.mb);
    std::printf("render_pointer_line_ms=%.2f\n", renderPointers.ms);
    std::printf("render_pointer_200kb_line_ms=%.2f\n", renderManyPointers.ms);
    std::printf("render_star_line_ms=%.2f\n", renderStars.ms);
    return 0;
}
