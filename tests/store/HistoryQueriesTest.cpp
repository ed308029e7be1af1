/*
 * Checks the history's read side: counts, version lists, note search and the full content of one
 * version, down to the decompression of stored text. Most tests insert rows straight into the
 * store's database, so that times, nulls and damaged data can be chosen freely; a few save a real
 * note first and read it back. Each test opens a fresh history, which is why literal version ids
 * such as 1 and 2 can be used in insertion order. The store's lock is taken by hand around counts
 * and probed after a failed read.
 */
#include "SaveFixtures.h"
#include "platform/PlatformError.h"
#include "store/TextCompression.h"
#include "support/HistoryStoreTestPeer.h"

#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

using namespace quillby;
using namespace quillby::test;

namespace {

struct HistoryQueriesTest : testing::Test {
    TempHome home;
    std::shared_ptr<HistoryStore> store = HistoryStore::open(home.file(QStringLiteral("history")));
    SQLiteConnection& db = HistoryStoreTestPeer::db(*store);

    void addNote(const QString& id, const QString& title, bool trashed = false,
                 std::optional<double> goneAt = std::nullopt, std::optional<double> changedAt = 50.0) {
        // Writes the row directly, bypassing save, so a note can exist without versions. An absent
        // goneAt or changedAt is stored as NULL, which the queries must tell apart from zero.
        db.run(QStringLiteral(
                   "INSERT INTO notes (id, title, locked, archived, trashed, gone_at, mark, changed_at) "
                   "VALUES (?, ?, 0, 0, ?, ?, 'm', ?)"),
               {SQLValue::text(id), SQLValue::text(title), SQLValue::integer(trashed), SQLValue::real(goneAt),
                SQLValue::real(changedAt)});
    }
    int64_t addVersion(const QString& noteID, double changedAt, double savedAt = 1.0) {
        // Title and hash are the same for every row and no text is stored, so the lists can differ
        // only by note, times and id. The note must be added first, as note_id refers to it.
        db.run(QStringLiteral("INSERT INTO versions (note_id, saved_at, changed_at, title, content_hash) "
                              "VALUES (?, ?, ?, 'T', 'h')"),
               {SQLValue::text(noteID), SQLValue::real(savedAt), SQLValue::real(changedAt)});
        return db.lastInsertRowID();
    }
    static std::vector<int64_t> ids(const std::vector<VersionSummary>& versions) {
        // Keeps the order of the query's answer, so comparing ids also checks the sorting.
        std::vector<int64_t> result;
        for (const auto& v : versions)
            result.push_back(v.id);
        return result;
    }
    static QStringList ids(const std::vector<NoteSummary>& notes) {
        QStringList result;
        for (const auto& n : notes)
            result << n.id;
        return result;
    }
};

// Raw DEFLATE of some bytes, for stored texts the program would never write itself.
QByteArray rawDeflate(const QByteArray& bytes) {
    z_stream stream{};
    // Negative window bits make zlib write a bare DEFLATE stream, without the zlib header and
    // checksum; 15 is the largest window.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream, so the single deflate call with
    // Z_FINISH has room to complete.
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the worst case to the bytes really written; leftover zeros would count
    // as data after the end of the stream.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST_F(HistoryQueriesTest, EmptyHistoryAnswersNothing) {
    EXPECT_FALSE(store->lastSavedAt().has_value());
    {
        // The lock is held for counts alone and released with this block, because queries further
        // down, such as versionContent, take it themselves.
        std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
        EXPECT_EQ(store->counts(), (HistoryStore::Counts{0, 0}));
    }
    EXPECT_TRUE(store->versionsChangedSince(0).empty());
    EXPECT_TRUE(store->versionsOfNote(QStringLiteral("N")).empty());
    EXPECT_FALSE(store->noteSummary(QStringLiteral("N")).has_value());
    EXPECT_FALSE(store->versionContent(1).has_value());
    EXPECT_TRUE(store->searchNotes(NotePlace::inBear, QString()).empty());
    EXPECT_TRUE(store->searchNotes(NotePlace::noLongerInBear, QString()).empty());
}

TEST_F(HistoryQueriesTest, CountsAndLastSave) {
    addNote(QStringLiteral("A"), QStringLiteral("a"));
    addNote(QStringLiteral("B"), QStringLiteral("b"));
    // The latest save time sits in the first row, so reading it from the newest row would give 200
    // instead of 300.25.
    addVersion(QStringLiteral("A"), 10, 300.25);
    addVersion(QStringLiteral("A"), 20, 100.0);
    addVersion(QStringLiteral("B"), 30, 200.0);
    std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
    EXPECT_EQ(store->counts(), (HistoryStore::Counts{2, 3}));
    EXPECT_EQ(store->lastSavedAt(), 300.25);
}

TEST_F(HistoryQueriesTest, VersionListsOrderByChangeOrBySaving) {
    addNote(QStringLiteral("A"), QStringLiteral("a"));
    addNote(QStringLiteral("B"), QStringLiteral("b"));
    const int64_t a1 = addVersion(QStringLiteral("A"), 500);
    const int64_t b1 = addVersion(QStringLiteral("B"), 300);
    const int64_t a2 = addVersion(QStringLiteral("A"), 100);
    const int64_t b2 = addVersion(QStringLiteral("B"), 300);
    addVersion(QStringLiteral("B"), 299.999);

    // The limit is inclusive: both versions changed at 300 are listed, 299.999 is not. The latest
    // change comes first, and between equal times the higher id, so b2 precedes b1.
    EXPECT_EQ(ids(store->versionsChangedSince(300)), (std::vector<int64_t>{a1, b2, b1}));
    // A note's own list goes by saving, not by change. Both rows have the same saved_at, so the
    // higher id leads, although a2 changed at 100 and a1 at 500.
    EXPECT_EQ(ids(store->versionsOfNote(QStringLiteral("A"))), (std::vector<int64_t>{a2, a1}));
    // Note ids are matched with regard to case, unlike titles in a search.
    EXPECT_TRUE(store->versionsOfNote(QStringLiteral("a")).empty());
}

TEST_F(HistoryQueriesTest, VersionSummaryReadsEveryColumn) {
    addNote(QStringLiteral("A"), QStringLiteral("a"));
    // The locked data is an empty blob, not NULL, and that alone must make the version count as
    // locked.
    db.run(QStringLiteral(
        "INSERT INTO versions (note_id, saved_at, changed_at, title, locked_data, content_hash, "
        "changed_by) VALUES ('A', 7.5, 6.25, 'Locked', x'', 'h', 'Assistant')"));
    const auto versions = store->versionsOfNote(QStringLiteral("A"));
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0], (VersionSummary{1, QStringLiteral("A"), 6.25, 7.5, QStringLiteral("Locked"), true,
                                           QStringLiteral("Assistant")}));
}

TEST_F(HistoryQueriesTest, NoteSummaryCountsVersionsAndKeepsNullsAbsent) {
    addNote(QStringLiteral("A"), QStringLiteral("Alpha"), true, 90.0, std::nullopt);
    addVersion(QStringLiteral("A"), 1);
    addVersion(QStringLiteral("A"), 2);
    EXPECT_EQ(
        store->noteSummary(QStringLiteral("A")),
        (NoteSummary{QStringLiteral("A"), QStringLiteral("Alpha"), false, true, 90.0, 2, std::nullopt}));
    // A note without versions still has a summary, with a count of 0.
    addNote(QStringLiteral("B"), QStringLiteral("Beta"));
    EXPECT_EQ(
        store->noteSummary(QStringLiteral("B")),
        (NoteSummary{QStringLiteral("B"), QStringLiteral("Beta"), false, false, std::nullopt, 0, 50.0}));
}

TEST_F(HistoryQueriesTest, SearchTakesEveryCharacterLiterally) {
    const QString titles[] = {QStringLiteral("100% done"), QStringLiteral("snake_case"),
                              QStringLiteral("C:\\path"),  QStringLiteral("it's here"),
                              QStringLiteral("plain ABC"), QStringLiteral("Émile"),
                              QStringLiteral("x%y_z")};
    int n = 0;
    for (const QString& title : titles) {
        ++n;
        // Change times fall from 999 for N1 to 993 for N7, so newest first is the same as N1 to
        // N7.
        addNote(QStringLiteral("N%1").arg(n), title, false, std::nullopt, 1000.0 - n);
    }
    struct Case {
        QString text;
        QStringList ids;
    };
    // As LIKE wildcards, % and _ would match all seven titles; taken literally each finds two.
    // Case is ignored for ASCII letters only, so abc finds ABC but émile does not find Émile.
    // Empty text finds every note.
    const Case cases[] = {
        {QStringLiteral("%"), {QStringLiteral("N1"), QStringLiteral("N7")}},
        {QStringLiteral("_"), {QStringLiteral("N2"), QStringLiteral("N7")}},
        {QStringLiteral("\\"), {QStringLiteral("N3")}},
        {QStringLiteral("'"), {QStringLiteral("N4")}},
        {QStringLiteral("%y_"), {QStringLiteral("N7")}},
        {QStringLiteral("0%"), {QStringLiteral("N1")}},
        {QStringLiteral("abc"), {QStringLiteral("N5")}},
        {QStringLiteral("émile"), {}},
        {QStringLiteral("Émile"), {QStringLiteral("N6")}},
        {QStringLiteral("' OR 1=1 --"), {}},
        {QString(),
         {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3"), QStringLiteral("N4"),
          QStringLiteral("N5"), QStringLiteral("N6"), QStringLiteral("N7")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(store->searchNotes(NotePlace::inBear, c.text)), c.ids) << c.text.toStdString();
}

TEST_F(HistoryQueriesTest, SearchSplitsPlacesAndOrdersByChangeThenID) {
    addNote(QStringLiteral("b"), QStringLiteral("x"), false, std::nullopt, 10.0);
    addNote(QStringLiteral("a"), QStringLiteral("x"), false, std::nullopt, 10.0);
    addNote(QStringLiteral("c"), QStringLiteral("x"), false, std::nullopt, 20.0);
    addNote(QStringLiteral("d"), QStringLiteral("x"), false, std::nullopt, std::nullopt);
    addNote(QStringLiteral("trashed"), QStringLiteral("x"), true, std::nullopt, 5.0);
    addNote(QStringLiteral("gone"), QStringLiteral("x"), false, 9.0, 6.0);
    addNote(QStringLiteral("both"), QStringLiteral("x"), true, 9.0, 7.0);

    // Notes a and b share the time 10, so their ids decide, and d without a change time comes
    // last. The capital X also shows that case is ignored.
    EXPECT_EQ(
        ids(store->searchNotes(NotePlace::inBear, QStringLiteral("X"))),
        (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
    // Being trashed or having a gone_at is enough to leave the first place, and a note with both
    // is listed once. The change times 7, 6 and 5 give the order.
    EXPECT_EQ(ids(store->searchNotes(NotePlace::noLongerInBear, QString())),
              (QStringList{QStringLiteral("both"), QStringLiteral("gone"), QStringLiteral("trashed")}));
}

TEST_F(HistoryQueriesTest, VersionContentOfASavedPlainNote) {
    BearNote note = plainNote(QStringLiteral("N1"), QStringLiteral("Title"), QStringLiteral("Body ✓"));
    note.files = {
        bearFile(QStringLiteral("F1"), home.file(QStringLiteral("bear/F1/a.png")), QByteArray("png")),
        bearFile(QStringLiteral("F2"), home.file(QStringLiteral("bear/F2/b.pdf")), std::nullopt)};
    // Empty but present locked data must come back as present, not as absent.
    note.files[1].lockedData = QByteArray();
    note.files[1].lockedKeyID = QStringLiteral("k");
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 3000.0));

    const auto content = store->versionContent(store->versionsOfNote(note.id).front().id);
    ASSERT_TRUE(content);
    // The change time 2000 comes from plainNote, the save time 3000 from the call above.
    EXPECT_EQ(content->version,
              (VersionSummary{1, note.id, 2000.0, 3000.0, note.title, false, std::nullopt}));
    EXPECT_EQ(content->text, note.text);
    EXPECT_FALSE(content->locked);
    EXPECT_EQ(content->device, QStringLiteral("Mac"));
    ASSERT_EQ(content->attachments.size(), 2u);
    // The save has already copied this file, so asking again just gives its stored name for the
    // expected path.
    const auto storedName = store->storeAttachment(note.files[0], 3000.0);
    EXPECT_EQ(content->attachments[0], (SavedAttachment{QStringLiteral("F1"), QStringLiteral("a.png"), 3,
                                                        joinPath(store->attachmentsFolder(), *storedName),
                                                        std::nullopt, std::nullopt}));
    EXPECT_EQ(content->attachments[1], (SavedAttachment{QStringLiteral("F2"), QStringLiteral("b.pdf"), 0,
                                                        std::nullopt, QByteArray(), QStringLiteral("k")}));

    // Changes one field deep inside an attachment, to show that comparing two contents reaches
    // that far.
    SavedAttachment otherKey = content->attachments[1];
    otherKey.lockedKeyID = QStringLiteral("k2");
    VersionContent changed = *content;
    changed.attachments[1] = otherKey;
    EXPECT_NE(changed, *content);
}

TEST_F(HistoryQueriesTest, VersionContentOfEmptyAndEncryptedVersions) {
    ASSERT_TRUE(store->save(plainNote(QStringLiteral("E"), QStringLiteral("Empty"), QString()),
                            QStringLiteral("m"), 1));
    const auto empty = store->versionContent(1);
    ASSERT_TRUE(empty);
    // A saved empty text reads back as present and empty, which is not the same as having no text.
    EXPECT_EQ(empty->text, QString());
    EXPECT_FALSE(empty->locked);

    BearNote locked = plainNote(QStringLiteral("L"));
    // An encrypted note has no readable text; its content is the locked copy alone.
    locked.text.reset();
    locked.device.reset();
    const BearPassword pass{QStringLiteral("P"), QByteArray("d"), std::nullopt, 3, 1,
                            std::nullopt,        std::nullopt};
    locked.locked = LockedCopy{QByteArray("cipher"), QStringLiteral("key"), pass};
    ASSERT_TRUE(store->save(locked, QStringLiteral("m"), 2));
    const auto encrypted = store->versionContent(2);
    ASSERT_TRUE(encrypted);
    EXPECT_FALSE(encrypted->text);
    EXPECT_EQ(encrypted->locked, locked.locked);
    EXPECT_FALSE(encrypted->device);
    EXPECT_TRUE(encrypted->version.locked);

    // A version whose password row is missing keeps its locked copy without a password.
    db.run(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // With foreign keys off the row can go while the version still refers to it. With them on,
    // SQLite would refuse the delete or act on the version, depending on the declared rule.
    db.run(QStringLiteral("DELETE FROM passwords"));
    const auto orphan = store->versionContent(2);
    ASSERT_TRUE(orphan && orphan->locked);
    EXPECT_FALSE(orphan->locked->password);
    EXPECT_EQ(orphan->locked->data, QByteArray("cipher"));
}

TEST_F(HistoryQueriesTest, AttachmentsComeInPositionOrder) {
    addNote(QStringLiteral("A"), QStringLiteral("a"));
    const int64_t version = addVersion(QStringLiteral("A"), 1);
    // Inserted out of order on purpose, so that rows returned in insertion order would fail the
    // check.
    for (int position : {2, 0, 1})
        db.run(QStringLiteral(
                   "INSERT INTO version_attachments (version_id, position, bear_file_id, filename, size) "
                   "VALUES (?, ?, ?, 'f', 1)"),
               {SQLValue::integer(version), SQLValue::integer(position),
                SQLValue::text(QStringLiteral("F%1").arg(position))});
    const auto content = store->versionContent(version);
    ASSERT_TRUE(content);
    QStringList order;
    for (const auto& attachment : content->attachments) {
        order << attachment.bearFileID;
        // These rows name no stored file, so no path may be made up for them.
        EXPECT_FALSE(attachment.file);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("F0"), QStringLiteral("F1"), QStringLiteral("F2")}));
    // A plain version stored without any text at all reads as having none.
    EXPECT_FALSE(content->text);
}

TEST(DecompressText, RefusesWhatIsNotOneRawDeflateStream) {
    const QByteArray valid = compressText(QStringLiteral("some text to compress, some text to compress"));
    // Each case breaks the format differently: a block whose length check fails, the reserved
    // block type (the low bits of 0xff), a stream cut before its end, bytes after the end, and a
    // foreign header.
    const QByteArray cases[] = {
        QByteArray("plainly not deflate \xff\xff\xff"),
        QByteArray(1, '\xff'),
        valid.left(valid.size() / 2),
        valid + QByteArray("trailing"),
        QByteArray("\x78\x9c") + valid, // a zlib header is not raw DEFLATE
    };
    for (const QByteArray& bytes : cases)
        EXPECT_THROW(decompressText(bytes), PlatformError) << bytes.toHex().toStdString();
    // Empty input is the exception: it is no valid stream either, but it stands for empty text.
    EXPECT_EQ(decompressText(QByteArray()), QString());
}

TEST(DecompressText, ReplacesInvalidUtf8) {
    // 0xff and 0xfe never occur in UTF-8 and are replaced one by one; 0xc3 opens a two-byte
    // character that the end cuts off, which gives one more replacement.
    EXPECT_EQ(decompressText(rawDeflate(QByteArray("ok \xff\xfe end \xc3"))),
              QStringLiteral("ok \uFFFD\uFFFD end \uFFFD"));
}

TEST_F(HistoryQueriesTest, CorruptStoredTextThrowsFromVersionContent) {
    addNote(QStringLiteral("A"), QStringLiteral("a"));
    // The low three bits of 07 announce a final block of the reserved type, so decompression fails
    // at the first byte.
    db.run(QStringLiteral("INSERT INTO versions (note_id, saved_at, changed_at, title, text, content_hash) "
                          "VALUES ('A', 1, 1, 'T', x'07ffff', 'h')"));
    // This one decompresses properly but holds a lone continuation byte, so it must be read with a
    // replacement character and not refused.
    db.run(QStringLiteral("INSERT INTO versions (note_id, saved_at, changed_at, title, text, content_hash) "
                          "VALUES ('A', 1, 1, 'T', ?, 'h')"),
           {SQLValue::blob(rawDeflate(QByteArray("bad \x80 byte")))});
    EXPECT_THROW(store->versionContent(1), PlatformError);
    const auto content = store->versionContent(2);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->text, QStringLiteral("bad \uFFFD byte"));
    // The lock was released on the throwing path.
    EXPECT_THROW(store->versionContent(1), PlatformError);
    bool free = false;
    // Tried from another thread because a try from this one would prove nothing: it is undefined
    // for a plain mutex the thread already holds, and succeeds for a recursive one. The join makes
    // the result visible here before it is read.
    std::thread([&] {
        free = HistoryStoreTestPeer::lock(*store).try_lock();
        // A mutex must be released by the thread that took it, so this happens before the thread
        // ends.
        if (free)
            HistoryStoreTestPeer::lock(*store).unlock();
    }).join();
    EXPECT_TRUE(free);
}
