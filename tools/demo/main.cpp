// The demo's helper: lays out a simulated Bear with notes and ten days of history under a demo home, and
// makes the edits a person would make while the demo runs. Never installed; scripts/run starts it.
#include "BearSim.h"
#include "SimApp.h"
#include "bear/Saver.h"
#include "platform/Failure.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>
#include <atomic>

namespace quillby {
namespace {

// Two commands share one process setup: main picks one from its arguments, and both redirect the
// home variables before they build a simulator. Seeding drives the simulator and the saver from
// one hand-set clock, so that changes and their saves fall in the past. Editing appends one line
// to a random note that is still open to change and makes no save itself. Randomness picks texts,
// notes and times, so two seeded homes differ.
const QStringList topics{
    "Groceries",        "Reading list",     "Trip to Lisbon",   "Garden plans",      "Weekly review",
    "Recipe: dal",      "Book notes",       "Gift ideas",       "Running log",       "Project kickoff",
    "Meeting notes",    "Home repairs",     "Podcast ideas",    "Birthday party",    "Learning Rust",
    "Bike maintenance", "Yoga routine",     "Quotes I like",    "Budget 2026",       "Camping checklist",
    "Film club",        "Workshop outline", "Letters to write", "Language practice", "Plant care",
    "Photo walk",       "Moving house",     "Conference talks", "Daily journal",     "Someday maybe",
};

const QStringList lines{
    "Remember to check the details again.", "Ask Sam what they think.",     "Buy more coffee.",
    "This one matters more than it looks.", "Look this up in the library.", "Try it the other way round.",
    "Write the first draft by Friday.",     "Call the shop before noon.",   "Keep it short and simple.",
    "Add photos from the weekend.",
};

// The upper bound is exclusive, so the index stays in range, but the list must not be empty.
QString pick(const QStringList& list) {
    return list[QRandomGenerator::global()->bounded(int(list.size()))];
}

// A small picture, so that attachments show as images.
QByteArray picture(int index) {
    // The index sets the hue in steps of 47 degrees, and the disc takes the opposite hue: index 4
    // gives 188 for the background and (188 + 180) % 360 = 8 for the disc.
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 47) % 360, 90, 230));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((index * 47 + 180) % 360, 120, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(120, 80), 50, 50);
    // Painting has to finish before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The change reaches this process and any child it starts later, so call it before creating
// anything that looks up these folders.
void pointAt(const QString& home) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
}

int seed(const QString& home, const QString& bearSim) {
    pointAt(home);
    // 09:00 UTC ten days ago: flooring to whole days gives today's midnight UTC.
    const Seconds start = std::floor(currentTime() / 86400) * 86400 - 10 * 86400 + 9 * 3600;
    // Both clock lambdas hold a reference to this value, so it is declared before the simulator
    // and the saver and outlives them.
    std::atomic<double> now = start;
    BearSim sim(home, [&] { return now.load(); });
    installBearApp(home, bearSim);
    std::vector<QString> ids;
    for (int i = 0; i < topics.size(); ++i)
        ids.push_back(sim.createNote(topics[i] + "\n\n" + pick(lines) + "\n" + pick(lines)));
    // Pictures go to notes 0, 3, 6, 9 and 12, text files to 1, 5 and 9, so note 9 carries both
    // kinds.
    for (int i = 0; i < 5; ++i)
        sim.addAttachment(ids[size_t(i * 3)], QStringLiteral("photo-%1.png").arg(i + 1), picture(i));
    for (int i = 0; i < 3; ++i)
        sim.addAttachment(ids[size_t(i * 4 + 1)], QStringLiteral("notes-%1.txt").arg(i + 1),
                          "Plain text kept beside the note.\n", AttachmentKind::file);
    sim.lockNote(ids[7]);

    SaverSetup setup;
    setup.clock = [&] { return now.load(); };
    const std::shared_ptr<Saver> saver = Saver::make(setup);
    // Saves the untouched notes first, giving the later edits a starting point.
    saveNowAndWait(*saver);
    // Ten days of edits, each saved at the moment it was made.
    for (int day = 0; day < 10; ++day) {
        const int edits = 2 + QRandomGenerator::global()->bounded(4);
        for (int edit = 0; edit < edits; ++edit) {
            // Slots lie 5400 seconds apart and the random part stays below 3600, so time moves
            // forward by at least 1801 seconds between edits. A fifth edit still falls before
            // 16:00 UTC.
            now = start + day * 86400 + edit * 5400 + QRandomGenerator::global()->bounded(3600);
            const QString& id = ids[size_t(QRandomGenerator::global()->bounded(int(ids.size())))];
            // The locked note is passed over, so a day can end with fewer saves than planned.
            if (id == ids[7])
                continue;
            sim.editNote(id, sim.noteText(id) + "\n" + pick(lines));
            saveNowAndWait(*saver);
        }
    }
    // Still later than the last edit, which was before 16:00 UTC yesterday; an hour ago is 23:00
    // yesterday at the earliest.
    now = currentTime() - 3600;
    sim.trashNote(ids[12]);
    saveNowAndWait(*saver);
    QTextStream(stdout) << "Seeded " << ids.size() << " notes with ten days of history in " << home << "\n";
    return 0;
}

int edit(const QString& home) {
    pointAt(home);
    BearSim sim(home);
    std::vector<QString> editable;
    for (const BearSim::Listing& note : sim.notes())
        if (!note.locked && !note.trashed && !note.deleted)
            editable.push_back(note.id);
    // Having nothing to edit counts as success and prints nothing.
    if (editable.empty())
        return 0;
    const QString& id = editable[size_t(QRandomGenerator::global()->bounded(int(editable.size())))];
    sim.editNote(id, sim.noteText(id) + "\n" + pick(lines) + " (" +
                         QDateTime::currentDateTime().toString("HH:mm:ss") + ")");
    QTextStream(stdout) << "Edited \"" << sim.note(id)->title << "\"\n";
    return 0;
}

} // namespace
} // namespace quillby

// Exit codes: 0 for success, 1 for a reported exception, 2 for arguments that match neither form.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    try {
        if (arguments.size() == 4 && arguments[1] == "seed")
            return quillby::seed(arguments[2], arguments[3]);
        if (arguments.size() == 3 && arguments[1] == "edit")
            return quillby::edit(arguments[2]);
    } catch (const std::exception& error) {
        err << "demo: " << quillby::describe(error) << "\n";
        return 1;
    }
    err << "Usage: demo seed HOME BEAR_SIM_PROGRAM | demo edit HOME\n";
    return 2;
}
