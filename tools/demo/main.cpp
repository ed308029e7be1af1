// The demo's helper: lays out a simulated Bear with tagged notes and ten days of history under a demo home,
// points the demo's settings at its own cloud service, and makes the edits that a person and an AI would make
// while the demo runs. Never installed; scripts/run starts it.
#include "BearSim.h"
#include "DemoCloud.h"
#include "DemoNotes.h"
#include "SimApp.h"
#include "bear/Saver.h"
#include "platform/Failure.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTextStream>
#include <atomic>

namespace quillby {
namespace {

using demo::everydayLines;
using demo::pick;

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
    const Seconds start = std::floor(currentTime() / 86400) * 86400 - 10 * 86400 + 9 * 3600;
    std::atomic<double> now = start;
    BearSim sim(home, [&] { return now.load(); });
    installBearApp(home, bearSim);
    std::vector<QString> ids;
    for (const QString& text : demo::seedTexts())
        ids.push_back(sim.createNote(text));
    for (int i = 0; i < 5; ++i)
        sim.addAttachment(ids[size_t(i * 3)], QStringLiteral("photo-%1.png").arg(i + 1), picture(i));
    for (int i = 0; i < 3; ++i)
        sim.addAttachment(ids[size_t(i * 4 + 1)], QStringLiteral("notes-%1.txt").arg(i + 1),
                          "Plain text kept beside the note.\n", AttachmentKind::file);
    sim.lockNote(ids[demo::lockedNote]);

    SaverSetup setup;
    setup.clock = [&] { return now.load(); };
    const std::shared_ptr<Saver> saver = Saver::make(setup);
    saveNowAndWait(*saver);
    // Ten days of edits, each saved at the moment it was made.
    for (int day = 0; day < 10; ++day) {
        const int edits = 2 + QRandomGenerator::global()->bounded(4);
        for (int edit = 0; edit < edits; ++edit) {
            now = start + day * 86400 + edit * 5400 + QRandomGenerator::global()->bounded(3600);
            const QString& id = ids[size_t(QRandomGenerator::global()->bounded(int(ids.size())))];
            if (id == ids[demo::lockedNote])
                continue;
            sim.editNote(id, sim.noteText(id) + "\n" + pick(everydayLines()));
            saveNowAndWait(*saver);
        }
    }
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
    if (editable.empty())
        return 0;
    const QString& id = editable[size_t(QRandomGenerator::global()->bounded(int(editable.size())))];
    sim.editNote(id, sim.noteText(id) + "\n" + pick(everydayLines()) + " (" +
                         QDateTime::currentDateTime().toString("HH:mm:ss") + ")");
    // The person edits in Bear, so that is the note open there.
    writeOpenNote(home, id);
    QTextStream(stdout) << "Edited \"" << sim.note(id)->title << "\"\n";
    return 0;
}

// The demo's service, and the keyring service that keeps the demo's sign-in apart from the program's own.
int configure(const QString& home, const QString& base, const QString& keyringService) {
    pointAt(home);
    const std::unique_ptr<QSettings> settings = userDefaults();
    settings->setValue(QStringLiteral("cloudBaseAddress"), base);
    settings->setValue(QStringLiteral("cloudKeychainService"), keyringService);
    settings->sync();
    return settings->status() == QSettings::NoError ? 0 : 1;
}

int aiChange(const QString& home, const QString& state, const QString& cloudSim) {
    pointAt(home);
    BearSim sim(home);
    QTextStream out(stdout);
    demo::addAIChange(sim, state, cloudSim, out);
    return 0;
}

} // namespace
} // namespace quillby

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    try {
        if (arguments.size() == 4 && arguments[1] == "seed")
            return quillby::seed(arguments[2], arguments[3]);
        if (arguments.size() == 3 && arguments[1] == "edit")
            return quillby::edit(arguments[2]);
        if (arguments.size() == 5 && arguments[1] == "configure")
            return quillby::configure(arguments[2], arguments[3], arguments[4]);
        if (arguments.size() == 5 && arguments[1] == "ai-change")
            return quillby::aiChange(arguments[2], arguments[3], arguments[4]);
    } catch (const std::exception& error) {
        err << "demo: " << quillby::describe(error) << "\n";
        return 1;
    }
    err << "Usage: demo seed HOME BEAR_SIM_PROGRAM | demo edit HOME | demo configure HOME BASE "
           "KEYRING_SERVICE"
           " | demo ai-change HOME CLOUD_STATE CLOUD_SIM_PROGRAM\n";
    return 2;
}
