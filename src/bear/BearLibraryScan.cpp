#include "BearLibrary.h"
#include "BearStatements.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <numeric>

namespace quillby {

const QString signatureQuery =
    QStringLiteral(R"sql(SELECT n.Z_PK, n.ZUNIQUEIDENTIFIER, COALESCE(n.ZPERMANENTLYDELETED, 0),
       COALESCE(n.ZMODIFICATIONDATE, 0) || '|' || COALESCE(n.ZTRASHED, 0) || '|' || COALESCE(n.ZARCHIVED, 0)
       || '|' || COALESCE(n.ZENCRYPTED, 0) || '|' || COALESCE(length(CAST(n.ZTEXT AS BLOB)), -1)
       || '|' || COALESCE(length(n.ZENCRYPTEDDATA), -1) || '|' || COALESCE(n.ZTITLE, '')
       || '|' || COALESCE(f.files, ''),
       COALESCE(n.ZENCRYPTED, 0),
       n.ZENCRYPTIONDATE IS NOT NULL,
       COALESCE(n.ZLOCKED, 0) != 0 OR n.ZPASSWORD IS NOT NULL OR n.ZENCRYPTIONUNIQUEIDENTIFIER IS NOT NULL
           OR n.ZENCRYPTEDDATA IS NOT NULL,
       COALESCE(n.ZENCRYPTIONDATE, '') || '|' || COALESCE(n.ZLOCKED, 0) || '|' || COALESCE(n.ZPASSWORD, '')
           || '|' || COALESCE(n.ZENCRYPTIONUNIQUEIDENTIFIER, '') || '|' || COALESCE(length(n.ZENCRYPTEDDATA), ''),
       n.ZENCRYPTEDDATA IS NOT NULL,
       COALESCE(n.ZTRASHED, 0)
FROM ZSFNOTE n
LEFT JOIN (
    SELECT ZNOTE, group_concat(ZUNIQUEIDENTIFIER || ':' || COALESCE(ZDOWNLOADED, 0) || ':' || COALESCE(ZUNUSED, 0)
                               || ':' || COALESCE(ZPERMANENTLYDELETED, 0), ',') AS files
    FROM (SELECT * FROM ZSFNOTEFILE ORDER BY Z_PK)
    GROUP BY ZNOTE
) f ON f.ZNOTE = n.Z_PK
WHERE n.ZUNIQUEIDENTIFIER IS NOT NULL
ORDER BY n.Z_PK)sql");

namespace {

template <typename Value>
bool holds(const std::map<QString, Value>& map, const QString& key, const Value& value) {
    const auto found = map.find(key);
    return found != map.end() && found->second == value;
}

// Code-point order of the composed text; UTF-8 bytes sort in code-point order, UTF-16 units do not.
bool textOrder(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C).toUtf8() <
           b.normalized(QString::NormalizationForm_C).toUtf8();
}

} // namespace

// Reads the signature query's rows in ascending Z_PK. A row whose id, mark and lock signature texts are
// the same bytes as those of the last query's row with its Z_PK takes that row's texts and digest; every
// other row is made afresh. Both are the same function of the same bytes.
class SignatureReader {
public:
    explicit SignatureReader(const SignatureRows* last) : last(last) {}

    SignatureRow operator()(const SQLiteRow& row) {
        SignatureRow result;
        result.pk = row.integer(0).value_or(0);
        const QByteArrayView id = row.utf8(1), markText = row.utf8(3), signs = row.utf8(7);
        QByteArray bytes;
        bytes.reserve(id.size() + markText.size() + signs.size() + 2);
        bytes.append(id).append('\0').append(markText).append('\0').append(signs);
        if (const SignatureRow* before = lastRow(result.pk, bytes)) {
            result.id = before->id;
            result.mark = before->mark;
            result.signs = before->signs;
        } else {
            result.id = row.textOrEmpty(1);
            // Valid UTF-8 is what decoding and encoding it again would give: hashed as it stands, it
            // skips both.
            result.mark = markText.isValidUtf8() ? utf8MarkDigest(markText) : markDigest(row.textOrEmpty(3));
            result.signs = row.textOrEmpty(7);
        }
        result.deleted = row.flag(2);
        result.encrypted = row.flag(4);
        result.hasEncryptionDate = row.flag(5);
        result.locked = row.flag(6);
        result.hasEncryptedData = row.flag(8);
        result.trashed = row.flag(9);
        raw.push_back(std::move(bytes));
        return result;
    }

    std::vector<QByteArray> raw;

private:
    const SignatureRow* lastRow(int64_t pk, const QByteArray& bytes) {
        if (!last)
            return nullptr;
        const std::vector<SignatureRow>& rows = last->rows;
        while (next < rows.size() && rows[next].pk < pk)
            ++next;
        if (next < rows.size() && rows[next].pk == pk && next < last->raw.size() && last->raw[next] == bytes)
            return &rows[next];
        return nullptr;
    }

    const SignatureRows* last;
    size_t next = 0;
};

DatabaseStamp BearLibrary::databaseStamp() const {
    const QString path = databasePath();
    return DatabaseStamp{fileStamp(path), fileAttributes(path + QStringLiteral("-wal")).size};
}

ChangeScan BearLibrary::readChanges(const std::map<QString, QString>& known,
                                    const std::set<QString>& lockedIDs,
                                    const std::map<QString, QString>& lockGone,
                                    const std::map<QString, QString>& marks, size_t limit,
                                    SignatureCache& cache) const {
    for (;;) {
        const DatabaseStamp before = databaseStamp();
        if (cache.stamp != before)
            cache.forget();
        const bool reusing = cache.rows.has_value();
        ChangeScan scan;
        try {
            scan = read([&](SQLiteConnection& connection) {
                return scanChanges(connection, known, lockedIDs, lockGone, marks, limit, &cache);
            });
        } catch (...) {
            cache.forget();
            throw;
        }
        if (databaseStamp() == before) {
            cache.stamp = before;
            return scan;
        }
        // Bear wrote during the read. Rows queried in this read match what it loaded, both coming from its
        // one transaction, but they may predate the write, so they are kept only for their digests. Kept
        // rows may not match the loaded notes at all, so such a batch is read once more with the query.
        cache.forget();
        if (!reusing)
            return scan;
    }
}

void SignatureCache::forget() {
    if (rows)
        last = std::move(rows);
    rows.reset();
    stamp.reset();
}

SignatureRows::SignatureRows(std::vector<SignatureRow> rows, std::vector<QByteArray> raw,
                             const SignatureRows* last)
    : rows(std::move(rows)), raw(std::move(raw)) {
    const auto sameIDs = [&] {
        if (!last || last->rows.size() != this->rows.size())
            return false;
        for (size_t index = 0; index < this->rows.size(); ++index) {
            if (last->rows[index].id != this->rows[index].id)
                return false;
        }
        return true;
    };
    if (sameIDs()) {
        byID = last->byID;
        sortedIDs = last->sortedIDs;
        return;
    }
    sortByID();
}

void SignatureRows::sortByID() {
    byID.resize(this->rows.size());
    std::iota(byID.begin(), byID.end(), size_t(0));
    std::stable_sort(byID.begin(), byID.end(),
                     [this](size_t a, size_t b) { return this->rows[a].id < this->rows[b].id; });
    // Copies made in this order lie in memory in the order every scan walks them.
    sortedIDs.reserve(byID.size());
    for (const size_t index : byID) {
        const QString& id = this->rows[index].id;
        sortedIDs.emplace_back(id.constData(), id.size());
    }
}

ChangeScan BearLibrary::scanChanges(SQLiteConnection& connection, const std::map<QString, QString>& known,
                                    const std::set<QString>& lockedIDs,
                                    const std::map<QString, QString>& lockGone,
                                    const std::map<QString, QString>& marks, size_t limit,
                                    SignatureCache* cache) const {
    std::optional<SignatureRows> queried;
    if (!cache || !cache->rows) {
        const SignatureRows* last = cache && cache->last ? &*cache->last : nullptr;
        SignatureReader reader(last);
        auto read = connection.rows(signatureQuery, {}, std::ref(reader));
        queried.emplace(std::move(read), std::move(reader.raw), last);
        if (cache)
            cache->rows = std::move(queried);
    }
    const SignatureRows& signatures = cache ? *cache->rows : *queried;
    const std::vector<SignatureRow>& rows = signatures.rows;

    ChangeScan scan;
    // One walk over the rows in id order beside `known`, which is sorted the same way: the mark known for
    // each row, and the known ids that no row has (notes gone from Bear without a trace). Looking every
    // row up instead would cost each batch far more than the walk.
    std::vector<const QString*> knownMark(rows.size(), nullptr);
    std::vector<QString> vanished;
    {
        auto entry = known.begin();
        const QString* lastMatch = nullptr;
        for (size_t position = 0; position < rows.size(); ++position) {
            const QString& id = signatures.sortedIDs[position];
            if (lastMatch && *lastMatch == id) {
                // Another row with the id just matched.
                knownMark[signatures.byID[position]] = knownMark[signatures.byID[position - 1]];
                continue;
            }
            while (entry != known.end() && entry->first != id && entry->first < id)
                vanished.push_back((entry++)->first);
            if (entry != known.end() && entry->first == id) {
                knownMark[signatures.byID[position]] = &entry->second;
                lastMatch = &entry->first;
                ++entry;
            }
        }
        for (; entry != known.end(); ++entry)
            vanished.push_back(entry->first);
    }
    // One row stands for each id: the first in Z_PK order of its rows that are neither trashed nor deleted,
    // else of its trashed rows, else its first row. Bear keeps one row per note, but a damaged library may
    // hold more; rows taking turns would make every batch load the note again, a deleted row beside a live
    // one would mark the live note gone, and a trashed copy would be followed instead of the note the
    // person edits.
    const auto standingOrder = [&](size_t position) {
        const SignatureRow& row = rows[signatures.byID[position]];
        return row.deleted ? 2 : row.trashed ? 1 : 0;
    };
    std::vector<bool> passedOver(rows.size(), false);
    for (size_t start = 0; start < rows.size();) {
        size_t end = start + 1;
        while (end < rows.size() && signatures.sortedIDs[end] == signatures.sortedIDs[start])
            ++end;
        if (end - start > 1) {
            size_t standing = start;
            for (size_t position = start + 1; position < end; ++position) {
                if (standingOrder(position) < standingOrder(standing))
                    standing = position;
            }
            for (size_t position = start; position < end; ++position)
                passedOver[signatures.byID[position]] = position != standing;
            scan.passedOver.push_back(signatures.sortedIDs[start]);
        }
        start = end;
    }
    // The history holds few notes as locked: finding their rows costs less than a walk.
    std::vector<bool> heldLocked(rows.size(), false);
    for (const QString& id : lockedIDs) {
        const auto [first, last] =
            std::equal_range(signatures.sortedIDs.begin(), signatures.sortedIDs.end(), id);
        for (auto found = first; found != last; ++found)
            heldLocked[signatures.byID[size_t(found - signatures.sortedIDs.begin())]] = true;
    }

    // Only the first `limit` notes due are loaded; the rest are counted.
    std::vector<std::pair<int64_t, QString>> toLoad;
    int64_t due = 0;
    const auto load = [&](const SignatureRow& row) {
        if (toLoad.size() < limit)
            toLoad.emplace_back(row.pk, row.mark);
        ++due;
    };
    for (size_t index = 0; index < rows.size(); ++index) {
        const SignatureRow& row = rows[index];
        if (passedOver[index]) {
            // Another row stands for this id.
        } else if (row.deleted) {
            scan.gone.push_back(row.id);
        } else if (knownMark[index] && *knownMark[index] == row.mark) {
            // Unchanged since the history saw it.
        } else if (row.encrypted && !row.hasEncryptedData) {
            // Encrypted but without its data: there is nothing to save yet, as with a lock that cannot be
            // read.
            scan.held.push_back(HeldNote{row.id, row.signs, true});
        } else if (row.encrypted) {
            // Loaded as its locked copy.
            load(row);
        } else if (row.locked) {
            scan.held.push_back(HeldNote{row.id, row.signs, true});
        } else if (row.hasEncryptionDate || heldLocked[index]) {
            // Plain now but locked before: load it only once the unlock is confirmed.
            if (holds(lockGone, row.id, row.signs)) {
                load(row);
            } else if (holds(marks, row.id, row.mark) && !heldLocked[index]) {
                scan.lockGone.push_back(HeldNote{row.id, row.signs, false});
                load(row);
            } else {
                scan.held.push_back(HeldNote{row.id, row.signs, false});
            }
        } else {
            load(row);
        }
    }
    scan.gone.insert(scan.gone.end(), vanished.begin(), vanished.end());
    std::sort(scan.gone.begin(), scan.gone.end(), textOrder);
    scan.count = 0;
    for (size_t index = 0; index < rows.size(); ++index)
        scan.count += !rows[index].deleted && !passedOver[index];

    std::vector<int64_t> keys;
    std::map<int64_t, QString> markOfKey;
    for (const auto& [key, mark] : toLoad) {
        keys.push_back(key);
        markOfKey.emplace(key, mark);
    }
    for (auto& [key, note] : loadNotes(keys, connection))
        scan.loaded.emplace_back(std::move(note), markOfKey.at(key));
    scan.remaining = due - int64_t(keys.size());
    return scan;
}

} // namespace quillby
