#include "BearLibrary.h"

#include <algorithm>

namespace quillby {

namespace {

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
           || '|' || COALESCE(n.ZENCRYPTIONUNIQUEIDENTIFIER, '') || '|' || COALESCE(length(n.ZENCRYPTEDDATA), '')
FROM ZSFNOTE n
LEFT JOIN (
    SELECT ZNOTE, group_concat(ZUNIQUEIDENTIFIER || ':' || COALESCE(ZDOWNLOADED, 0) || ':' || COALESCE(ZUNUSED, 0)
                               || ':' || COALESCE(ZPERMANENTLYDELETED, 0), ',') AS files
    FROM (SELECT * FROM ZSFNOTEFILE ORDER BY Z_PK)
    GROUP BY ZNOTE
) f ON f.ZNOTE = n.Z_PK
WHERE n.ZUNIQUEIDENTIFIER IS NOT NULL
ORDER BY n.Z_PK)sql");

bool flag(const SQLiteRow& row, int column) {
    return row.integer(column).value_or(0) != 0;
}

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

SignatureRow readSignatureRow(const SQLiteRow& row) {
    SignatureRow result;
    result.pk = row.integer(0).value_or(0);
    result.id = row.textOrEmpty(1);
    result.deleted = flag(row, 2);
    result.mark = markDigest(row.textOrEmpty(3));
    result.encrypted = flag(row, 4);
    result.hasEncryptionDate = flag(row, 5);
    result.locked = flag(row, 6);
    result.signs = row.textOrEmpty(7);
    return result;
}

ChangeScan BearLibrary::scanChanges(SQLiteConnection& connection, const std::map<QString, QString>& known,
                                    const std::set<QString>& lockedIDs,
                                    const std::map<QString, QString>& lockGone,
                                    const std::map<QString, QString>& marks, size_t limit) const {
    const auto rows = connection.rows(signatureQuery, {}, readSignatureRow);

    ChangeScan scan;
    std::set<QString> seen;
    std::vector<std::pair<int64_t, QString>> toLoad;
    for (const SignatureRow& row : rows) {
        seen.insert(row.id);
        if (row.deleted) {
            scan.gone.push_back(row.id);
        } else if (holds(known, row.id, row.mark)) {
            // Unchanged since the history saw it.
        } else if (row.encrypted) {
            // Loaded as its locked copy.
            toLoad.emplace_back(row.pk, row.mark);
        } else if (row.locked) {
            scan.held.push_back(HeldNote{row.id, row.signs, true});
        } else if (row.hasEncryptionDate || lockedIDs.contains(row.id)) {
            // Plain now but locked before: load it only once the unlock is confirmed.
            if (holds(lockGone, row.id, row.signs)) {
                toLoad.emplace_back(row.pk, row.mark);
            } else if (holds(marks, row.id, row.mark) && !lockedIDs.contains(row.id)) {
                scan.lockGone.push_back(HeldNote{row.id, row.signs, false});
                toLoad.emplace_back(row.pk, row.mark);
            } else {
                scan.held.push_back(HeldNote{row.id, row.signs, false});
            }
        } else {
            toLoad.emplace_back(row.pk, row.mark);
        }
    }
    for (const auto& entry : known) {
        if (!seen.contains(entry.first))
            scan.gone.push_back(entry.first);
    }
    std::sort(scan.gone.begin(), scan.gone.end(), textOrder);
    scan.count =
        std::count_if(rows.begin(), rows.end(), [](const SignatureRow& row) { return !row.deleted; });

    const size_t taken = std::min(limit, toLoad.size());
    std::vector<int64_t> keys;
    std::map<int64_t, QString> markOfKey;
    for (size_t i = 0; i < taken; ++i) {
        keys.push_back(toLoad[i].first);
        markOfKey.emplace(toLoad[i].first, toLoad[i].second);
    }
    for (auto& [key, note] : loadNotes(keys, connection))
        scan.loaded.emplace_back(std::move(note), markOfKey.at(key));
    scan.remaining = int64_t(toLoad.size() - taken);
    return scan;
}

} // namespace quillby
