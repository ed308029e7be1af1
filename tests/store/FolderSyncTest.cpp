#include "SaveFixtures.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quillby;
using namespace quillby::test;

namespace {

// What one fsync of this program synced.
struct Synced {
    dev_t device;
    ino_t inode;
    bool folder;
    bool operator==(const Synced&) const = default;
};

std::mutex syncedLock;
std::vector<Synced> synced;

std::vector<Synced> takeSynced() {
    std::lock_guard guard(syncedLock);
    return std::exchange(synced, {});
}

Synced identity(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return {info.st_dev, info.st_ino, S_ISDIR(info.st_mode)};
}

} // namespace

// This program's fsync: notes what each call syncs, then lets the C library's own do the work, so the
// tests see the real calls that the store makes.
extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        std::lock_guard guard(syncedLock);
        synced.push_back({info.st_dev, info.st_ino, S_ISDIR(info.st_mode)});
    }
    return real(fd);
}

namespace {

struct FolderSyncTest : testing::Test {
    TempHome home;
    std::shared_ptr<HistoryStore> store = HistoryStore::open(home.file(QStringLiteral("history")));

    BearNote noteWith(const QString& id, const std::vector<QByteArray>& contents) {
        BearNote note = plainNote(id);
        for (size_t i = 0; i < contents.size(); ++i) {
            const QString fileID = id + QString::number(i);
            note.files.push_back(
                bearFile(fileID, home.file(QStringLiteral("bear/%1/f.png").arg(fileID)), contents[i]));
        }
        return note;
    }

    std::vector<Synced> folderSyncs(const std::vector<Synced>& calls) {
        std::vector<Synced> folders;
        for (const Synced& call : calls) {
            if (call.folder)
                folders.push_back(call);
        }
        return folders;
    }
};

TEST_F(FolderSyncTest, ASaveThatMovesCopiesSyncsTheirFolderOnceAfterThem) {
    const Synced attachments = identity(store->attachmentsFolder());
    takeSynced();
    ASSERT_TRUE(store->save(noteWith(QStringLiteral("N1"), {"one", "two"}), QStringLiteral("m"), 100.0));
    const std::vector<Synced> calls = takeSynced();

    EXPECT_EQ(folderSyncs(calls), std::vector<Synced>{attachments});
    // Both copies were synced before their folder.
    const auto folderCall = std::find(calls.begin(), calls.end(), attachments);
    EXPECT_EQ(std::count_if(calls.begin(), folderCall, [](const Synced& call) { return !call.folder; }), 2);
}

TEST_F(FolderSyncTest, ASaveThatMovesNothingLeavesTheFolderAlone) {
    store->save(noteWith(QStringLiteral("N1"), {"one"}), QStringLiteral("m"), 100.0);
    takeSynced();
    // The same file again, and a second Bear file with bytes already stored: nothing is moved.
    store->save(noteWith(QStringLiteral("N1"), {"one"}), QStringLiteral("m2"), 200.0);
    store->save(noteWith(QStringLiteral("N2"), {"one"}), QStringLiteral("m"), 300.0);
    EXPECT_TRUE(folderSyncs(takeSynced()).empty());
}

} // namespace
