/*
 * Saves notes into a history in a temporary folder, then reads the SQLite tables back to see what
 * each save stored. The first tests pin the pieces a save builds on: the content hash, the field
 * encoding under it and the text compression. The others follow one rule through its cases: save
 * returns true when it added a version, and a false result can still mean that the note's row, a
 * missing copy or a status entry changed. Save times and marks are passed in, so the expected
 * values are exact. Tests that count writes must first bring the note to a settled state.
 */
#include "SaveFixtures.h"
#include "platform/PlatformError.h"
#include "store/TextCompression.h"
#include "support/HistoryStoreTestPeer.h"

#include <QCryptographicHash>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;

namespace {

struct HistoryStoreSaveTest : testing::Test {
    TempHome home;
    std::shared_ptr<HistoryStore> store = HistoryStore::open(home.file(QStringLiteral("history")));
    // Members are built in this order and destroyed in reverse: the folder has to be there before
    // the store opens in it, and this reference comes from the store, so it must stay below it.
    SQLiteConnection& db = HistoryStoreTestPeer::db(*store);

    QString source(const QString& name) const { return home.file(QStringLiteral("bear/") + name); }
    int64_t versionCount() { return count(db, QStringLiteral("SELECT COUNT(*) FROM versions")); }
    // The store's own status is called with the lock held, unlike save and setStatus. The guard
    // ends with this call, so a test can go on to use those.
    std::optional<QString> status(const QString& key) {
        std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
        return store->status(key);
    }
    // The column name is pasted into the SQL, so pass literals only; the id is bound. The note
    // must already have a row, since front() on an empty result is undefined.
    QString notesColumn(const QString& name, const QString& id) {
        return column(db, QStringLiteral("SELECT ") + name + QStringLiteral(" FROM notes WHERE id = ?"),
                      {SQLValue::text(id)})
            .front();
    }
    // Oldest version first. The name may be any SQL expression over a version, which the empty
    // text test uses to ask for typeof(text).
    std::vector<QString> versionsColumn(const QString& name) {
        return column(db, QStringLiteral("SELECT ") + name + QStringLiteral(" FROM versions ORDER BY id"));
    }
};

// Equal ids give equal records, so two locked notes built with the default share one password row.
// Tests that need a second row change a field.
BearPassword password(const QString& id) {
    return BearPassword{id, QByteArray("secret"), QByteArray("hint"), 2, 1, 700.0, QStringLiteral("Mac")};
}

// A locked note has no text at all, which is not the same as an empty one: the text column becomes
// NULL and the encrypted data goes in a column of its own.
BearNote lockedNote(const QString& id, std::optional<BearPassword> pass = password(QStringLiteral("P1"))) {
    BearNote note = plainNote(id);
    note.text.reset();
    note.locked = LockedCopy{QByteArray("\x01\x02encrypted", 11), QStringLiteral("key-1"), std::move(pass)};
    return note;
}

} // namespace

TEST(ContentHash, MatchesTheKnownDigestAndCountsEveryField) {
    BearNote note;
    note.title = QStringLiteral("abc");
    note.text = QStringLiteral("abc");
    // The literal digest pins the byte layout of the hash. Histories keep such hashes in
    // latest_hash, so with another layout a stored hash would no longer equal the one computed for
    // the same content.
    EXPECT_EQ(contentHash(note),
              QStringLiteral("5f0836eb2b4765fcc2fe54538741bd248eba1135814794cc2ce846e91a3ac233"));

    // Neither the id nor anything outside the content enters the hash.
    BearNote other = note;
    other.id = QStringLiteral("another");
    other.trashed = true;
    other.modified = 5.0;
    other.device = QStringLiteral("iPhone");
    EXPECT_EQ(contentHash(other), contentHash(note));

    // An attachment's id and name are two fields: moving a character between them changes the hash.
    BearNote split = note, joined = note;
    // Joined without a boundary, both pairs would read abc: ab and c here, a and bc below.
    split.files = {BearFile{QStringLiteral("ab"), QStringLiteral("c"), 1, std::nullopt, {}, {}}};
    joined.files = {BearFile{QStringLiteral("a"), QStringLiteral("bc"), 1, std::nullopt, {}, {}}};
    EXPECT_NE(contentHash(split), contentHash(joined));
}

TEST(ContentHash, ALockedNoteCountsItsKeyID) {
    // Bear encrypted the same bytes under another key: that is another version.
    const BearNote locked = lockedNote(QStringLiteral("L"));
    BearNote otherKey = locked;
    otherKey.locked->keyID = QStringLiteral("key-2");
    EXPECT_NE(contentHash(otherKey), contentHash(locked));
    // A key id is a field of its own: a byte moved between the data and the key id changes the hash.
    BearNote moved = locked;
    moved.locked->data->chop(1);
    moved.locked->keyID = QStringLiteral("d") + *locked.locked->keyID;
    EXPECT_NE(contentHash(moved), contentHash(locked));
    // No key id hashes as an empty one.
    BearNote none = locked, empty = locked;
    // One note has no key id, the other a null string. Their hashes must agree, so the difference
    // between absent and empty cannot pass for a change of content.
    none.locked->keyID.reset();
    empty.locked->keyID = QString();
    EXPECT_EQ(contentHash(none), contentHash(empty));
}

TEST(HashField, FeedsALittleEndianCountThenTheBytes) {
    QCryptographicHash fed(QCryptographicHash::Sha256);
    hashField(QByteArray("abc"), fed);
    hashField(QByteArray(), fed);
    QCryptographicHash expected(QCryptographicHash::Sha256);
    // The count takes eight bytes, lowest first, so three bytes of data give 03 and seven zeros,
    // then abc. The length 11 is spelled out because the literal contains zero bytes, where a
    // plain C string would end.
    expected.addData(QByteArray("\x03\0\0\0\0\0\0\0abc", 11));
    // An empty field still feeds its eight zero bytes, so leaving a field out and feeding it empty
    // give different hashes.
    expected.addData(QByteArray(8, '\0'));
    EXPECT_EQ(fed.result(), expected.result());
}

TEST(CompressText, IsRawDeflateAndEmptyStaysEmpty) {
    // DEFLATE needs a few bytes even for no input, so empty text has to be a case of its own to be
    // stored with length zero.
    EXPECT_TRUE(compressText(QString()).isEmpty());
    // A short text, one whose characters take two to four bytes in UTF-8, and one of 200,000
    // characters (10 times 20,000) that repeats itself and unpacks to far more than is stored.
    const QString texts[] = {QStringLiteral("abc"), QStringLiteral("# Über\n\n- [ ] naïve ✓ 🐻\n"),
                             QStringLiteral("long line ").repeated(20000)};
    for (const QString& text : texts) {
        const QByteArray stored = compressText(text);
        ASSERT_FALSE(stored.isEmpty());
        // A zlib header would start with 0x78; raw DEFLATE has none.
        EXPECT_NE(uchar(stored.front()), 0x78);
        EXPECT_EQ(decompressText(stored), text);
    }
}

TEST_F(HistoryStoreSaveTest, SavingTheSameContentTwiceAddsOneVersion) {
    BearNote note = plainNote(QStringLiteral("N1"));
    EXPECT_TRUE(store->save(note, QStringLiteral("m1"), 3000.0));
    // Only the modification time moves, from 2000 to 2500. The note's row takes it together with
    // the mark m2, while the single version keeps 2000 and its save time 3000 from the first save.
    note.modified = 2500.0;
    EXPECT_FALSE(store->save(note, QStringLiteral("m2"), 3100.0));

    EXPECT_EQ(versionCount(), 1);
    EXPECT_EQ(notesColumn(QStringLiteral("mark"), note.id), QStringLiteral("m2"));
    EXPECT_EQ(notesColumn(QStringLiteral("changed_at"), note.id), QStringLiteral("2500.0"));
    EXPECT_EQ(versionsColumn(QStringLiteral("changed_at")), std::vector<QString>{QStringLiteral("2000.0")});
    EXPECT_EQ(versionsColumn(QStringLiteral("saved_at")), std::vector<QString>{QStringLiteral("3000.0")});
    EXPECT_EQ(notesColumn(QStringLiteral("latest_hash"), note.id), contentHash(note));
}

TEST_F(HistoryStoreSaveTest, FirstSaveWithoutModificationTimeUsesTheSaveTime) {
    BearNote note = plainNote(QStringLiteral("N1"));
    note.modified.reset();
    note.created.reset();
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 4321.5));
    EXPECT_EQ(versionsColumn(QStringLiteral("saved_at")), std::vector<QString>{QStringLiteral("4321.5")});
    EXPECT_EQ(versionsColumn(QStringLiteral("changed_at")), std::vector<QString>{QStringLiteral("4321.5")});
    EXPECT_EQ(notesColumn(QStringLiteral("changed_at"), note.id), QStringLiteral("4321.5"));
    EXPECT_EQ(notesColumn(QStringLiteral("created"), note.id), QStringLiteral("NULL"));
}

TEST_F(HistoryStoreSaveTest, OnlyContentChangesAddVersions) {
    // Each case starts from a newly built note, so a change made to one cannot leak into the next.
    const auto base = [&] {
        BearNote note = plainNote(QStringLiteral("N"));
        note.files = {bearFile(QStringLiteral("F1"), source(QStringLiteral("a/one.png")), QByteArray("one")),
                      bearFile(QStringLiteral("F2"), source(QStringLiteral("b/two.pdf")), QByteArray("two"))};
        return note;
    };
    const BearFile third =
        bearFile(QStringLiteral("F3"), source(QStringLiteral("c/three.txt")), QByteArray("3"));
    struct Case {
        const char* name;
        std::function<void(BearNote&)> change;
        // Used twice: as the result expected from the second save, and to choose between two
        // versions and one in the table.
        bool addsVersion;
    };
    // The split follows what the content hash covers: title, text, and the attachments' ids, names
    // and order. Size and bytes of an attachment stay out of it, so new bytes under the same id
    // and name add no version.
    const Case cases[] = {
        {"title", [](BearNote& n) { n.title = QStringLiteral("New title"); }, true},
        {"text", [](BearNote& n) { n.text = QStringLiteral("Text!"); }, true},
        {"attachment renamed", [](BearNote& n) { n.files[0].filename = QStringLiteral("uno.png"); }, true},
        {"attachment added", [&](BearNote& n) { n.files.push_back(third); }, true},
        {"attachment removed", [](BearNote& n) { n.files.pop_back(); }, true},
        {"attachments reordered", [](BearNote& n) { std::swap(n.files[0], n.files[1]); }, true},
        {"trashed", [](BearNote& n) { n.trashed = true, n.trashedAt = 2100.0; }, false},
        {"archived", [](BearNote& n) { n.archived = true; }, false},
        {"modified", [](BearNote& n) { n.modified = 2222.0; }, false},
        {"device", [](BearNote& n) { n.device = QStringLiteral("iPad"); }, false},
        {"attachment size", [](BearNote& n) { n.files[0].size = 999; }, false},
        {"attachment bytes", [&](BearNote& n) { writeFile(*n.files[0].location, QByteArray("other bytes")); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A history of its own for each case makes the counts absolute. In a shared one the note N
        // would be compared with whatever the case before had saved last.
        TempHome caseHome;
        auto caseStore = HistoryStore::open(caseHome.file(QStringLiteral("history")));
        BearNote note = base();
        ASSERT_TRUE(caseStore->save(note, QStringLiteral("m1"), 3000.0));
        c.change(note);
        EXPECT_EQ(caseStore->save(note, QStringLiteral("m2"), 3001.0), c.addsVersion);
        EXPECT_EQ(
            count(HistoryStoreTestPeer::db(*caseStore), QStringLiteral("SELECT COUNT(*) FROM versions")),
            c.addsVersion ? 2 : 1);
        // The note's row always takes the new state.
        const auto row =
            HistoryStoreTestPeer::db(*caseStore)
                .rows(QStringLiteral("SELECT trashed, archived, changed_at, mark, latest_version, "
                                     "(SELECT MAX(id) FROM versions) FROM notes"),
                      {}, [](const SQLiteRow& r) {
                          // The starred columns must not be NULL, since an empty optional is
                          // dereferenced otherwise. The two version ids stay optional and are
                          // compared as they are.
                          return std::tuple{*r.integer(0),    *r.integer(1), *r.real(2),
                                            r.textOrEmpty(3), r.integer(4),  r.integer(5)};
                      });
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(std::get<0>(row[0]), note.trashed ? 1 : 0);
        EXPECT_EQ(std::get<1>(row[0]), note.archived ? 1 : 0);
        EXPECT_EQ(std::get<2>(row[0]), *note.modified);
        EXPECT_EQ(std::get<3>(row[0]), QStringLiteral("m2"));
        EXPECT_EQ(std::get<4>(row[0]), std::get<5>(row[0]));
    }
}

TEST_F(HistoryStoreSaveTest, EncryptedNoteStoresItsLockedCopyAndClearsLockGone) {
    // Two entries, so that the test can tell clearing this note's entry from clearing them all.
    store->setLockGone(QStringLiteral("L1"), QStringLiteral("sig"));
    store->setLockGone(QStringLiteral("other"), QStringLiteral("sig"));
    const BearNote note = lockedNote(QStringLiteral("L1"));
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 3000.0));

    // Selecting text IS NULL gives 1 for a missing text, which tells it apart from a stored empty
    // blob.
    const auto row =
        db.rows(QStringLiteral("SELECT text IS NULL, locked_data, locked_key_id, password_id FROM versions"),
                {}, [](const SQLiteRow& r) {
                    return std::tuple{*r.integer(0), r.blob(1), r.text(2), r.integer(3)};
                });
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(std::get<0>(row[0]), 1);
    EXPECT_EQ(std::get<1>(row[0]), note.locked->data);
    EXPECT_EQ(std::get<2>(row[0]), QStringLiteral("key-1"));
    EXPECT_TRUE(std::get<3>(row[0]).has_value());
    EXPECT_EQ(notesColumn(QStringLiteral("locked"), note.id), QStringLiteral("1"));
    EXPECT_FALSE(status(QStringLiteral("lockGone:L1")).has_value());
    EXPECT_TRUE(status(QStringLiteral("lockGone:other")).has_value());

    // An unchanged locked note still clears an entry that appeared since.
    store->setLockGone(QStringLiteral("L1"), QStringLiteral("sig"));
    EXPECT_FALSE(store->save(note, QStringLiteral("m"), 3001.0));
    EXPECT_FALSE(status(QStringLiteral("lockGone:L1")).has_value());
}

TEST_F(HistoryStoreSaveTest, EmptyTextIsAnEmptyBlobAndDiffersFromAnEncryptedNote) {
    BearNote empty = plainNote(QStringLiteral("E"), QStringLiteral("Same"), QString());
    ASSERT_TRUE(store->save(empty, QStringLiteral("m"), 3000.0));
    // Type and length in one value: blob:0 is an empty text that is there. With a NULL text the
    // length would be NULL too, and so would the whole joined string.
    EXPECT_EQ(versionsColumn(QStringLiteral("typeof(text) || ':' || length(text)")),
              std::vector<QString>{QStringLiteral("blob:0")});

    BearNote locked = plainNote(QStringLiteral("E"), QStringLiteral("Same"));
    locked.text.reset();
    locked.locked = LockedCopy{QByteArray(), std::nullopt, std::nullopt};
    // Title, data and key id give no difference here, as the locked copy is empty and has no key.
    // The hash has to count whether the note is encrypted, or locking an empty note would add no
    // version.
    EXPECT_NE(contentHash(locked), contentHash(empty));
    EXPECT_TRUE(store->save(locked, QStringLiteral("m"), 3001.0));
    EXPECT_EQ(versionsColumn(QStringLiteral("typeof(text)")),
              (std::vector<QString>{QStringLiteral("blob"), QStringLiteral("null")}));
    // A locked copy without a password record links none.
    EXPECT_EQ(versionsColumn(QStringLiteral("password_id")),
              (std::vector<QString>{QStringLiteral("NULL"), QStringLiteral("NULL")}));
}

TEST_F(HistoryStoreSaveTest, MissingCopyIsFilledInOnTheLatestVersionOnly) {
    const QString path = source(QStringLiteral("F1/photo.jpg"));
    BearNote note = plainNote(QStringLiteral("N1"));
    // The attachment is listed but has no bytes to copy yet, so both versions below are saved with
    // a NULL file.
    note.files = {bearFile(QStringLiteral("F1"), path, std::nullopt)};
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 3000.0));
    note.text = QStringLiteral("Second");
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 3001.0));
    const QString files = QStringLiteral("SELECT file FROM version_attachments ORDER BY version_id");
    EXPECT_EQ(column(db, files), (std::vector<QString>{QStringLiteral("NULL"), QStringLiteral("NULL")}));

    writeFile(path, QByteArray("jpeg bytes"));
    // The content is the same as in the second version, so the result is false although the save
    // does write: it copies the bytes that have turned up and links them to that version. The
    // first version keeps its NULL.
    EXPECT_FALSE(store->save(note, QStringLiteral("m"), 3002.0));
    // A stored copy is named by the SHA-256 of its bytes in hex, followed by the extension of the
    // attachment's name: photo.jpg gives the digest and .jpg.
    const QString name = hexDigits(QCryptographicHash::hash("jpeg bytes", QCryptographicHash::Sha256)) +
                         QStringLiteral(".jpg");
    EXPECT_EQ(column(db, files), (std::vector<QString>{QStringLiteral("NULL"), name}));
    EXPECT_EQ(versionCount(), 2);
}

TEST_F(HistoryStoreSaveTest, ExpectedAIChangeCountsWithinTwoMinutes) {
    struct Case {
        const char* name;
        QString value;
        std::optional<QString> changedBy;
    };
    const Seconds at = 10'000.0;
    // With the save at 10,000 the limit is inclusive: 9,880 is exactly 120 seconds old and counts,
    // 9,879 does not. A time of 10,030 counts too. The value is split at its first tab, so A, tab,
    // B stays whole as the name. The nan case matters because each ordered comparison with NaN is
    // false, so a check for "older than 120" alone would let it through.
    const Case cases[] = {
        {"100 s before", timedStatusValue(at - 100, QStringLiteral("Assistant")),
         QStringLiteral("Assistant")},
        {"120 s before", timedStatusValue(at - 120, QStringLiteral("Assistant")),
         QStringLiteral("Assistant")},
        {"121 s before", timedStatusValue(at - 121, QStringLiteral("Assistant")), std::nullopt},
        {"after the save", timedStatusValue(at + 30, QStringLiteral("Assistant")),
         QStringLiteral("Assistant")},
        {"empty name with a tab", timedStatusValue(at, QStringLiteral("A\tB")), QStringLiteral("A\tB")},
        {"not a number", QStringLiteral("soon\tAssistant"), std::nullopt},
        {"nan", QStringLiteral("nan\tAssistant"), std::nullopt},
        {"no tab", QStringLiteral("10000.0"), std::nullopt},
    };
    // The cases share one store, so each gets a note id of its own; its first save then surely
    // adds a version to read changed_by from.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("N%1").arg(++n);
        // Written as a raw status value, since expectAIChange takes a number for the time and
        // could not produce the malformed cases.
        store->setStatus(HistoryStore::aiChangePrefix + id, c.value);
        ASSERT_TRUE(store->save(plainNote(id), QStringLiteral("m"), at));
        const auto changedBy = column(db, QStringLiteral("SELECT changed_by FROM versions WHERE note_id = ?"),
                                      {SQLValue::text(id)});
        EXPECT_EQ(changedBy.front(), c.changedBy.value_or(QStringLiteral("NULL")));
        // A save that adds a version uses the entry up even when it was too old or unreadable, so
        // it cannot credit a later version.
        EXPECT_FALSE(status(HistoryStore::aiChangePrefix + id).has_value());
    }
}

TEST_F(HistoryStoreSaveTest, UnchangedSaveLeavesTheExpectedAIChangeForTheNextVersion) {
    BearNote note = plainNote(QStringLiteral("N1"));
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 5000.0));
    store->expectAIChange(note.id, QStringLiteral("Assistant"), 5010.0);
    // Nothing changed yet, so the entry must outlast this save. The new text arrives at 5030, 20
    // seconds after the expected change, and takes the name then.
    EXPECT_FALSE(store->save(note, QStringLiteral("m2"), 5020.0));
    EXPECT_TRUE(status(QStringLiteral("aiChange:N1")).has_value());

    note.text = QStringLiteral("Rewritten by the assistant");
    ASSERT_TRUE(store->save(note, QStringLiteral("m3"), 5030.0));
    EXPECT_EQ(versionsColumn(QStringLiteral("changed_by")),
              (std::vector<QString>{QStringLiteral("NULL"), QStringLiteral("Assistant")}));
    EXPECT_FALSE(status(QStringLiteral("aiChange:N1")).has_value());
}

TEST_F(HistoryStoreSaveTest, NotesWithTheSamePasswordRecordShareOneRow) {
    ASSERT_TRUE(store->save(lockedNote(QStringLiteral("L1")), QStringLiteral("m"), 3000.0));
    ASSERT_TRUE(store->save(lockedNote(QStringLiteral("L2")), QStringLiteral("m"), 3000.0));
    // The same record id with another hint is another record. The digest decides, so the third
    // note gets a second row while the first two share one.
    BearPassword changed = password(QStringLiteral("P1"));
    changed.hint = QByteArray("another hint");
    ASSERT_TRUE(store->save(lockedNote(QStringLiteral("L3"), changed), QStringLiteral("m"), 3000.0));

    const auto ids = versionsColumn(QStringLiteral("password_id"));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM passwords")), 2);
    const BearPassword first = password(QStringLiteral("P1"));
    // The digest is taken over id, data and hint joined without separators, P1secrethint here, and
    // not with the counted fields that hashField feeds.
    EXPECT_EQ(column(db, QStringLiteral("SELECT digest FROM passwords WHERE id = ?"),
                     {SQLValue::integer(ids[0].toLongLong())})
                  .front(),
              hexDigits(QCryptographicHash::hash(QByteArray("P1secrethint"), QCryptographicHash::Sha256)));
    // The remaining fields differ in all four places, yet the digests are equal: those values do
    // not make a new password row.
    EXPECT_EQ(passwordDigest(first),
              passwordDigest(BearPassword{
                  QStringLiteral("P1"), QByteArray("secret"), QByteArray("hint"), 9, 0, std::nullopt, {}}));
}

TEST_F(HistoryStoreSaveTest, UnchangedNoteMakesNoWriteAtAll) {
    BearNote note = plainNote(QStringLiteral("N1"));
    note.trashed = true;
    note.trashedAt = 2100.5;
    note.files = {bearFile(QStringLiteral("F1"), source(QStringLiteral("F1/a.png")), QByteArray("png"))};
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 3000.0));
    // Marking the note gone and saving it again puts the row through one more real write. Only
    // after that does the row match the note in full, so the save under test has nothing left to
    // do, even with a later save time.
    store->markGone({note.id}, 3500.0);
    ASSERT_FALSE(store->save(note, QStringLiteral("m"), 3600.0)); // clears gone_at

    {
        // The block ends this recorder before the second one starts on the same connection.
        WriteRecorder recorder(db);
        EXPECT_FALSE(store->save(note, QStringLiteral("m"), 3700.0));
        EXPECT_TRUE(recorder.changes.empty());
        for (const QString& statement : recorder.statements)
            EXPECT_TRUE(statement.startsWith(QStringLiteral("SELECT"))) << statement.toStdString();
    }
    // Any difference in the row still reaches it.
    WriteRecorder recorder(db);
    // The mark is the only difference, which must cost one update of the note's row and no new
    // version.
    EXPECT_FALSE(store->save(note, QStringLiteral("m-new"), 3800.0));
    EXPECT_EQ(recorder.changes, std::vector<QString>{QStringLiteral("UPDATE notes")});
    EXPECT_EQ(notesColumn(QStringLiteral("mark"), note.id), QStringLiteral("m-new"));
}

TEST_F(HistoryStoreSaveTest, FillingInACopyLeavesAnUnchangedNoteRowAlone) {
    const QString path = source(QStringLiteral("F1/a.png"));
    BearNote note = plainNote(QStringLiteral("N1"));
    note.files = {bearFile(QStringLiteral("F1"), path, std::nullopt)};
    ASSERT_TRUE(store->save(note, QStringLiteral("m"), 3000.0));
    writeFile(path, QByteArray("png"));

    // The recorder starts after the first save, so it sees only the writes of the second.
    WriteRecorder recorder(db);
    EXPECT_FALSE(store->save(note, QStringLiteral("m"), 3100.0));
    // The copy is recorded first, and the version's link to it is set last. UPDATE notes is
    // missing from the list because mark and state are the same as in the first save.
    EXPECT_EQ(recorder.changes,
              (std::vector<QString>{QStringLiteral("INSERT attachments"), QStringLiteral("INSERT bear_files"),
                                    QStringLiteral("UPDATE version_attachments")}));
}

TEST_F(HistoryStoreSaveTest, FailedSaveLeavesNothingOfTheVersion) {
    // An attachment link names its version, so the refusal comes in the middle of a save.
    // RAISE(ABORT) undoes only the statement that hit it; what was inserted before goes away only
    // when the whole transaction is rolled back.
    db.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON version_attachments BEGIN "
                          "SELECT RAISE(ABORT, 'refused'); END"));
    store->expectAIChange(QStringLiteral("N1"), QStringLiteral("Assistant"), 2990.0);
    BearNote note = lockedNote(QStringLiteral("N1"));
    note.files = {bearFile(QStringLiteral("F1"), source(QStringLiteral("F1/a.png")), QByteArray("png"))};
    EXPECT_THROW(store->save(note, QStringLiteral("m"), 3000.0), SQLiteError);

    for (const char* table : {"notes", "versions", "version_attachments", "passwords"})
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    // Using up the expected change belongs to the same transaction, so a save tried again can
    // still credit it.
    EXPECT_TRUE(status(QStringLiteral("aiChange:N1")).has_value());
    // The copy made before the transaction stays.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM bear_files")), 1);
}

// The digest made ahead on another thread must store exactly what a save makes for itself.
TEST_F(HistoryStoreSaveTest, ADigestMadeAheadStoresTheSameBytes) {
    const QString longText = QStringLiteral("A line of a long note, repeated.\n").repeated(2000);
    BearNote withFile = plainNote(QStringLiteral("N4"));
    withFile.files = {bearFile(QStringLiteral("F1"), source(QStringLiteral("F1/a.png")), QByteArray("png"))};
    // This has the id of the first note, so it becomes that note's second version. It stands twice
    // at the end of the list: the second time the save finds the content unchanged and only has
    // the new mark to store.
    BearNote edited = plainNote(QStringLiteral("N1"), QStringLiteral("Title"), QStringLiteral("Edited"));
    edited.trashed = true;
    const std::vector<BearNote> notes = {plainNote(QStringLiteral("N1")),
                                         plainNote(QStringLiteral("N2"), QStringLiteral("Empty"), QString()),
                                         plainNote(QStringLiteral("N3"), QStringLiteral("Long"), longText),
                                         lockedNote(QStringLiteral("N5")),
                                         withFile,
                                         edited,
                                         edited};

    const auto ahead = HistoryStore::open(home.file(QStringLiteral("history-ahead")));
    SQLiteConnection& aheadDB = HistoryStoreTestPeer::db(*ahead);
    // Time and mark come from the index and are the same for both stores, so a difference in the
    // tables can only come from the digest.
    for (size_t i = 0; i < notes.size(); ++i) {
        const Seconds at = 3000.0 + double(i);
        const QString mark = QStringLiteral("m%1").arg(i);
        // With and without the compressed text: a save lacking it makes it itself.
        EXPECT_EQ(ahead->save(notes[i], mark, at, noteDigest(notes[i], i % 2 == 0)),
                  store->save(notes[i], mark, at))
            << i;
    }

    for (const char* table : {"notes", "versions", "version_attachments", "passwords", "attachments"}) {
        // The column names are read from the table itself, so a column added later is compared
        // without a change here.
        const auto names =
            column(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(table)));
        QStringList quoted;
        // quote() writes a value as an SQL literal: a blob in hex, a missing value as the word
        // NULL. Without it one NULL would turn the whole joined row into NULL, and different rows
        // would look equal.
        for (const QString& name : names)
            quoted << QStringLiteral("quote(%1)").arg(name);
        // Columns a and b give quote(a) || ',' || quote(b). The order by rowid makes the
        // comparison cover the order of insertion too.
        const QString dump = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                 .arg(quoted.join(QStringLiteral(" || ',' || ")), QLatin1String(table));
        EXPECT_EQ(column(aheadDB, dump), column(db, dump)) << table;
    }
}
