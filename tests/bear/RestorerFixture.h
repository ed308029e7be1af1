#pragma once

#include "SimulatedBear.h"
#include "bear/Restorer.h"
#include "store/HistoryStore.h"

#include <QDir>
#include <functional>
#include <mutex>

namespace quillby::test {

// Bear's tool, with the calls a test needs to take over.
struct InterceptedBear : BearWriting {
    // Long enough for a simulated Bear that prints without end to pass what is kept (64 MB).
    BearTool tool{5.0 * toolWaitFactor};
    std::function<BearText(const QString&)> onRead;
    std::function<void(const QString&)> onOpen;
    int overwrites = 0;

    BearText read(const QString& id) override { return onRead ? onRead(id) : tool.read(id); }
    void overwrite(const QString& id, const QString& base, const QString& text) override {
        ++overwrites;
        tool.overwrite(id, base, text);
    }
    QStringList attachmentNames(const QString& id) override { return tool.attachmentNames(id); }
    void addAttachment(const QString& id, const QString& name, const QString& file) override {
        tool.addAttachment(id, name, file);
    }
    NoteLocation location(const QString& id) override { return tool.location(id); }
    QString create(const QString& text) override { return tool.create(text); }
    void append(const QString& id, const QString& text) override { tool.append(id, text); }
    void untrash(const QString& id) override { tool.untrash(id); }
    void openWithBear(const QString& file) override { onOpen ? onOpen(file) : tool.openWithBear(file); }
};

// The simulated Bear, a history under the temporary home, and a Restorer on both whose save pass is a plain
// one the test controls: it saves every note of Bear, or nothing when `passSaves` is false.
struct RestorerFixture : SimulatedBear {
    std::shared_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::defaultFolder());
    std::shared_ptr<InterceptedBear> bear = std::make_shared<InterceptedBear>();
    int passes = 0;
    bool passSaves = true;
    bool passAnswer = true;
    // Runs after each pass with its number, to change Bear between the Restorer's steps.
    std::function<void(int)> afterPass;
    std::function<std::set<QString>()> noteIDs = [this] { return library.allNoteIDs(); };
    std::function<std::map<QString, std::optional<QByteArray>>(const std::set<QString>&)> lockedData =
        [this](const std::set<QString>& ids) { return library.lockedNoteData(ids); };
    QByteArray oldTemporaryFolder = qgetenv("TMPDIR");
    bool hadTemporaryFolder = qEnvironmentVariableIsSet("TMPDIR");

    RestorerFixture() {
        // The import's temporary folder, kept inside the test's home so that the test can look at it.
        QDir().mkpath(temporaryFolder());
        qputenv("TMPDIR", temporaryFolder().toUtf8());
    }
    ~RestorerFixture() override {
        if (hadTemporaryFolder)
            qputenv("TMPDIR", oldTemporaryFolder);
        else
            qunsetenv("TMPDIR");
    }

    QString temporaryFolder() const { return home.file(QStringLiteral("tmp")); }
    QStringList importFolders() const {
        return QDir(temporaryFolder()).entryList({QStringLiteral("quill-kit-restore-*")}, QDir::Dirs);
    }

    bool savePass() {
        ++passes;
        if (passSaves) {
            const auto keys = sim.db().rows(
                QStringLiteral("SELECT Z_PK FROM ZSFNOTE WHERE COALESCE(ZPERMANENTLYDELETED, 0) = 0"), {},
                [](const SQLiteRow& row) { return row.integer(0).value_or(0); });
            for (const auto& [key, note] : load(keys))
                store->save(note, markDigest(QString::number(note.modified.value_or(0), 'f', 6)), now);
        }
        if (afterPass)
            afterPass(passes);
        return passAnswer;
    }

    Restorer restorer(double importPatience = 5.0) {
        return Restorer{store,
                        bear,
                        [this] { return savePass(); },
                        [this] { return noteIDs(); },
                        [this](const std::set<QString>& ids) { return lockedData(ids); },
                        importPatience};
    }

    // The ids of the note's saved versions, newest first.
    std::vector<int64_t> versions(const QString& noteID) const {
        std::vector<int64_t> ids;
        for (const VersionSummary& version : store->versionsOfNote(noteID))
            ids.push_back(version.id);
        return ids;
    }

    // A note saved once with each of the texts; answers its id.
    QString noteWithVersions(const QStringList& texts) {
        const QString id = sim.createNote(texts.front());
        savePass();
        for (const QString& text : texts.mid(1)) {
            now += 60;
            sim.editNote(id, text);
            savePass();
        }
        passes = 0;
        return id;
    }

    int64_t bearVersion(const QString& id) {
        return sim.db()
            .rows(QStringLiteral("SELECT ZVERSION FROM ZSFNOTE WHERE ZUNIQUEIDENTIFIER = ?"),
                  {SQLValue::text(id)}, [](const SQLiteRow& row) { return row.integer(0).value_or(0); })
            .at(0);
    }

    // Marks an attachment of the note deleted in Bear, as when a person removes it.
    void removeAttachmentInBear(const QString& noteID, const QString& filename) {
        sim.db().run(QStringLiteral(
                         "UPDATE ZSFNOTEFILE SET ZPERMANENTLYDELETED = 1 WHERE ZFILENAME = ? AND ZNOTE = ?"),
                     {SQLValue::text(filename), SQLValue::integer(sim.pk(noteID))});
    }
};

inline RestoreOutcome failedWith(RestoreFailure::Kind kind) {
    return RestoreOutcome::failed(RestoreFailure::of(kind));
}

} // namespace quillby::test
