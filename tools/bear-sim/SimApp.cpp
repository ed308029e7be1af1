/*
 * Plays the Bear application in a simulated home folder: it lays out the app bundle, writes its
 * property lists, and acts as the started app. installBearApp and writeOpenNote prepare files
 * through writePlist, while runBearApp is the launch itself. Started with files, it passes each to
 * importTextBundle, which turns a text bundle into a plain or locked note in a BearSim; started
 * without, it just keeps running for a while. SimFaults, loaded from the same home, can suppress
 * or delay the import.
 */
#include "SimApp.h"

#include "SimFaults.h"
#include "SimRecord.h"
#include "platform/BearPaths.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <plist/plist.h>
#include <unistd.h>

namespace quillby {

namespace {

// Ends a run without files even when nobody removes the app bundle.
constexpr int runningLimitSeconds = 120;

void writeBytes(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw BearSimError(QStringLiteral("Could not create the folder of ") + path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw BearSimError(QStringLiteral("Could not write ") + path);
}

// The variant's own type chooses the plist type, so callers must pass 1.0 for a real and 1 for an
// integer. Anything but text, bool and double is stored as an unsigned number, which suits
// non-negative integers only.
plist_t plistValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    default:
        return plist_new_uint(value.toULongLong());
    }
}

void linkOrCopy(const QString& program, const QString& path) {
    // Neither link() nor QFile::copy replaces an existing file, so an earlier install has to go
    // first.
    QFile::remove(path);
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(path).constData()) == 0)
        return;
    // A hard link cannot cross file systems; a copy serves there.
    if (!QFile::copy(program, path))
        throw BearSimError(QStringLiteral("Could not copy ") + program + QStringLiteral(" to ") + path);
}

// Keeps an absent value apart from an empty one: a missing key gives nullopt, an empty string
// gives empty bytes.
std::optional<QByteArray> base64(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return QByteArray::fromBase64(value.toString().toLatin1());
}

std::optional<QString> text(const QJsonValue& value) {
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Answers Unix seconds, so "1970-01-01T00:01:30Z" gives 90.0. A missing value reads as an empty
// string, which is no valid date, and gives nullopt.
std::optional<double> time(const QJsonValue& value) {
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    return date.isValid() ? std::optional(date.toMSecsSinceEpoch() / 1000.0) : std::nullopt;
}

BearPassword passwordOf(const QJsonObject& object) {
    BearPassword password;
    password.id = object.value(QStringLiteral("uniqueIdentifier")).toString();
    password.data = base64(object.value(QStringLiteral("encryptedData")));
    password.hint = base64(object.value(QStringLiteral("hint")));
    password.version = object.value(QStringLiteral("encryptionVersion")).toInteger();
    password.biometry = object.value(QStringLiteral("biometry")).toInteger();
    password.created = time(object.value(QStringLiteral("creationDate")));
    password.device = text(object.value(QStringLiteral("creationDevice")));
    return password;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BearSimError(QStringLiteral("Could not read ") + path);
    return file.readAll();
}

// Copies just the files directly inside the bundle, which is where importTextBundle looks for
// info.json and text.md; subfolders are left behind.
QString keptCopy(const QString& bundle, const QString& folder) {
    const QString copy = joinPath(folder, QFileInfo(bundle).fileName());
    QDir().mkpath(copy);
    for (const QString& name : QDir(bundle).entryList(QDir::Files))
        QFile::copy(joinPath(bundle, name), joinPath(copy, name));
    return copy;
}

} // namespace

QString simAppBundle(const QString& home) {
    return joinPath(joinPath(home, QStringLiteral("Applications")), QStringLiteral("Bear.app"));
}

QString homeOfBundleExecutable(const QString& executable) {
    // The reverse of simAppBundle. From /h/Applications/Bear.app/Contents/MacOS the four steps up
    // pass Contents, Bear.app and Applications and end at /h.
    QDir folder = QFileInfo(executable).absoluteDir(); // Bear.app/Contents/MacOS
    for (int i = 0; i < 4; ++i)
        folder.cdUp();
    return folder.absolutePath();
}

void writePlist(const QString& path, const QVariantMap& values, PlistFormat format) {
    // The dictionary takes ownership of each node set in it, so freeing the root frees them all,
    // also when writing throws.
    const std::unique_ptr<void, void (*)(plist_t)> root(plist_new_dict(), plist_free);
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        plist_dict_set_item(root.get(), entry.key().toUtf8().constData(), plistValue(entry.value()));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    // The buffer from libplist belongs to the caller. The QByteArray holds its own copy, so the
    // buffer can be freed before writeBytes, which may throw.
    const QByteArray written(bytes, qsizetype(length));
    std::free(bytes);
    writeBytes(path, written);
}

void installBearApp(const QString& home, const QString& program, PlistFormat infoFormat) {
    const QString bundle = simAppBundle(home);
    const QString executables = joinPath(bundle, QStringLiteral("Contents/MacOS"));
    if (!QDir().mkpath(executables))
        throw BearSimError(QStringLiteral("Could not create ") + executables);
    writePlist(joinPath(bundle, QStringLiteral("Contents/Info.plist")),
               {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.shinyfrog.bear")},
                {QStringLiteral("CFBundleExecutable"), appExecutableName},
                {QStringLiteral("CFBundleName"), QStringLiteral("Bear")},
                {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.4")},
                {QStringLiteral("LSUIElement"), false}},
               infoFormat);
    // Both executable names lead to the same program.
    linkOrCopy(program, joinPath(executables, appExecutableName));
    linkOrCopy(program, joinPath(executables, toolExecutableName));
}

void writeOpenNote(const QString& home, const std::optional<QString>& noteID, PlistFormat format) {
    QVariantMap values{{QStringLiteral("SFEditorFontSize"), 15},
                       {QStringLiteral("SFEditorShowsLineNumbers"), false},
                       {QStringLiteral("SFGCLastSyncProgress"), 1.0}};
    // Without an id the key is left out altogether. The file is written anew each time, so a note
    // named in it earlier disappears.
    if (noteID)
        values.insert(openNoteKey, *noteID);
    writePlist(bearPreferencesPath(home), values, format);
}

QString importTextBundle(BearSim& sim, const QString& bundle) {
    const QJsonDocument info =
        QJsonDocument::fromJson(readBytes(joinPath(bundle, QStringLiteral("info.json"))));
    const QJsonObject note = info.object().value(QStringLiteral("net.shinyfrog.bear")).toObject();
    // Only the number 1 leads to the locked path. A missing key, or an info.json that does not
    // parse, reads as 0 and the bundle becomes a plain note from text.md; a missing info.json
    // throws in readBytes.
    if (note.value(QStringLiteral("encrypted")).toInt() != 1)
        return sim.createNote(QString::fromUtf8(readBytes(joinPath(bundle, QStringLiteral("text.md")))));
    LockedCopy locked;
    locked.data = base64(note.value(QStringLiteral("encryptedData"))).value_or(QByteArray());
    locked.keyID = text(note.value(QStringLiteral("encryptionUniqueIdentifier")));
    // Without a password object, locked.password stays unset and the key id alone names the
    // password.
    const QJsonValue password = note.value(QStringLiteral("password"));
    if (password.isObject())
        locked.password = passwordOf(password.toObject());
    return sim.importLockedNote(note.value(QStringLiteral("title")).toString(), locked,
                                time(note.value(QStringLiteral("creationDate"))));
}

int runBearApp(const QString& home, const QStringList& files, QTextStream& err) {
    const SimFaults faults = SimFaults::load(home);
    // Comes before every return, so runs that import nothing are passed on as well.
    recordRun(faults, {QStringLiteral("Bear"), files, QByteArray()});
    if (files.isEmpty()) {
        QElapsedTimer running;
        running.start();
        // Removing the app bundle is what ends the run early, noticed within about 100 ms.
        while (QFileInfo::exists(simAppBundle(home)) && running.elapsed() < runningLimitSeconds * 1000)
            QThread::msleep(100);
        return 0;
    }
    // Reports success although no note is added.
    if (faults.has(QStringLiteral("no-import")))
        return 0;
    try {
        BearSim sim(home);
        // Declared out here because the folder is deleted with this object, and the copies in it
        // must last until the import loop has read them.
        QTemporaryDir kept;
        std::vector<QString> bundles(files.begin(), files.end());
        if (const auto delay = faults.find(QStringLiteral("slow-import"))) {
            // Bear takes in what it was given at once and adds the note later; the caller removes its
            // bundle once it stops waiting.
            for (QString& bundle : bundles)
                bundle = keptCopy(bundle, kept.path());
            // The fault's value is in seconds: 1.5 waits 1500 ms.
            QThread::msleep(static_cast<unsigned long>(delay->toDouble() * 1000));
        }
        // The first bundle that fails ends the loop; those after it are not tried.
        for (const QString& bundle : bundles)
            importTextBundle(sim, bundle);
    } catch (const BearSimError& error) {
        err << "Bear: " << error.message << '\n';
        return 1;
    }
    return 0;
}

} // namespace quillby
