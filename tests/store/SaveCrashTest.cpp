#include "SaveFixtures.h"
#include "support/HistoryStoreTestPeer.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillby;
using namespace quillby::test;

namespace {

constexpr int notesPerRound = 3;

QString noteTitle(int note, int round) {
    return QStringLiteral("N%1 r%2").arg(note).arg(round);
}
QString noteText(const QString& title) {
    return title + QStringLiteral("\n") + QStringLiteral("- a line\n").repeated(200);
}
// Every version of a round carries a different number of attachments, so a partial version shows.
int attachmentCount(int round) {
    return round % 3 + 1;
}

// The child: saves notes with attachments until it is killed, one byte down `progress` per round.
[[noreturn]] void saveUntilKilled(const QString& folder, const QString& sources, int progress) {
    try {
        auto store = HistoryStore::open(folder);
        for (int round = 0;; ++round) {
            for (int n = 0; n < notesPerRound; ++n) {
                BearNote note = plainNote(QStringLiteral("N%1").arg(n), noteTitle(n, round));
                note.text = noteText(note.title);
                for (int f = 0; f < attachmentCount(round); ++f) {
                    const QString id = QStringLiteral("F%1-%2").arg(n).arg(f);
                    // The first attachment gets new bytes every round, so it is copied every time.
                    const QByteArray bytes = f == 0 ? QByteArray("round ") + QByteArray::number(round)
                                                    : QByteArray(4096 * (f + 1), char('a' + n));
                    note.files.push_back(
                        bearFile(id, sources + QStringLiteral("/%1/file%2.png").arg(id).arg(f),
                                 f == 0 || round == 0 ? std::optional(bytes) : std::nullopt));
                    note.files.back().size = bytes.size();
                }
                store->save(note, QStringLiteral("mark %1").arg(round), 1000.0 + round);
            }
            if (::write(progress, "r", 1) != 1)
                _exit(0);
        }
    } catch (...) {
        _exit(3);
    }
}

// Kills and reaps the child on every path, so a failed assertion never leaves it running.
struct Child {
    pid_t pid = -1;
    int status = 0;
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }
    ~Child() { kill(); }
};

void expectHistoryIsWhole(const QString& folder, int64_t& versionsBefore) {
    auto store = HistoryStore::open(folder);
    SQLiteConnection& db = HistoryStoreTestPeer::db(*store);
    EXPECT_EQ(column(db, QStringLiteral("PRAGMA integrity_check")),
              std::vector<QString>{QStringLiteral("ok")});
    EXPECT_TRUE(column(db, QStringLiteral("PRAGMA foreign_key_check")).empty());

    // Every version has exactly its attachments.
    const auto versions = db.rows(
        QStringLiteral(
            "SELECT v.id, v.title, (SELECT COUNT(*) FROM version_attachments a WHERE a.version_id = "
            "v.id), (SELECT MAX(position) FROM version_attachments a WHERE a.version_id = v.id) "
            "FROM versions v"),
        {}, [](const SQLiteRow& r) {
            return std::tuple{*r.integer(0), r.textOrEmpty(1), *r.integer(2), r.integer(3).value_or(-1)};
        });
    for (const auto& [id, title, attachments, lastPosition] : versions) {
        const int round = title.section(QLatin1Char('r'), -1).toInt();
        EXPECT_EQ(attachments, attachmentCount(round)) << title.toStdString();
        EXPECT_EQ(lastPosition, attachments - 1) << title.toStdString();
    }
    EXPECT_GE(int64_t(versions.size()), versionsBefore) << "a crash never takes away committed versions";
    EXPECT_GT(versions.size(), 0u);
    versionsBefore = int64_t(versions.size());

    // Every note points at its newest version, whose content reads back whole.
    const auto notes = db.rows(
        QStringLiteral("SELECT n.id, n.latest_version, n.latest_hash = v.content_hash, v.note_id = n.id, "
                       "(SELECT MAX(id) FROM versions w WHERE w.note_id = n.id) FROM notes n "
                       "LEFT JOIN versions v ON v.id = n.latest_version"),
        {}, [](const SQLiteRow& r) {
            return std::tuple{r.textOrEmpty(0), r.integer(1), r.integer(2).value_or(0),
                              r.integer(3).value_or(0), r.integer(4)};
        });
    EXPECT_EQ(notes.size(), size_t(notesPerRound));
    for (const auto& [id, latest, hashMatches, belongs, newest] : notes) {
        ASSERT_TRUE(latest.has_value()) << id.toStdString();
        EXPECT_EQ(hashMatches, 1) << id.toStdString();
        EXPECT_EQ(belongs, 1) << id.toStdString();
        EXPECT_EQ(latest, newest) << id.toStdString();
        const auto content = store->versionContent(*latest);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->text, noteText(content->version.title));
    }

    // Every stored file named by a row is on disk, and no temporary copy outlives the reopening.
    for (const QString& name : column(db, QStringLiteral("SELECT file FROM attachments")))
        EXPECT_TRUE(QFileInfo::exists(joinPath(store->attachmentsFolder(), name))) << name.toStdString();
    for (const QString& name : attachmentNames(*store))
        EXPECT_FALSE(name.startsWith(QStringLiteral(".incoming-"))) << name.toStdString();
}

} // namespace

TEST(SaveCrash, KilledSaveLeavesTheHistoryAsItWasBefore) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("history"));
    const QString sources = home.file(QStringLiteral("bear"));
    int64_t versions = 0;
    // Kill moments spread over the saves of a round: right after one ended, and at several points into the
    // next.
    const int delaysInMicroseconds[] = {0, 250, 700, 1300, 2100, 3400, 5100, 7900};
    int run = 0;
    for (const int delay : delaysInMicroseconds) {
        SCOPED_TRACE(testing::Message() << "kill " << delay << " µs after a round");
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        Child child;
        child.pid = ::fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            ::close(progress[0]);
            saveUntilKilled(folder, sources, progress[1]);
        }
        ::close(progress[1]);
        // Wait for a couple of rounds, so each run adds history before it is cut short.
        char byte;
        int rounds = 0;
        while (rounds < 1 + run % 2 && ::read(progress[0], &byte, 1) == 1)
            ++rounds;
        ::usleep(useconds_t(delay));
        child.kill();
        ::close(progress[0]);
        ASSERT_EQ(rounds, 1 + run % 2) << "the saving child ended early";
        ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL)
            << "status " << child.status;
        expectHistoryIsWhole(folder, versions);
        ++run;
    }
}
