/*
 * Finds the tags written in a text, writes them back as mentions, and keeps the rows that join
 * notes to tags. The row functions take their titles from the caller and never look at a text, so
 * rows and text can be made to disagree.
 */
#include "SimTags.h"

#include <QUuid>

namespace quillby {

namespace {

// The end of a "#two words#" tag that starts at `start`: the next "#" on the line, when it follows a
// character that is not white space and ends the line or comes before white space.
std::optional<qsizetype> closingMark(const QString& text, qsizetype start) {
    const qsizetype lineEnd = [&] {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), start);
        return feed < 0 ? text.size() : feed;
    }();
    // The caller has made sure that neither white space nor "#" follows `start`, so a mark found
    // here closes at least one character. In "#two words# x" it is at 10. In "#a #b" the next mark
    // follows a space, so there is no closing one and both are read as single words.
    const qsizetype mark = text.indexOf(QLatin1Char('#'), start + 1);
    if (mark < 0 || mark >= lineEnd || text[mark - 1].isSpace())
        return std::nullopt;
    if (mark + 1 < text.size() && !text[mark + 1].isSpace())
        return std::nullopt;
    return mark;
}

} // namespace

QStringList tagsInText(const QString& text) {
    QStringList tags;
    qsizetype i = 0;
    while (i < text.size()) {
        // A mark opens a tag only at the start of the text or after white space, which rules out
        // "a#b"; "# Title" and "##" fail on the character that follows.
        const bool starts = text[i] == QLatin1Char('#') && (i == 0 || text[i - 1].isSpace()) &&
                            i + 1 < text.size() && !text[i + 1].isSpace() && text[i + 1] != QLatin1Char('#');
        if (!starts) {
            ++i;
            continue;
        }
        qsizetype end;
        QString tag;
        if (const auto closing = closingMark(text, i)) {
            tag = text.mid(i + 1, *closing - i - 1);
            end = *closing + 1;
        } else {
            // Without a closing mark the tag runs to the next white space, punctuation included:
            // "#work, now" gives "work,".
            end = i + 1;
            while (end < text.size() && !text[end].isSpace())
                ++end;
            tag = text.mid(i + 1, end - i - 1);
        }
        if (!tags.contains(tag))
            tags.append(tag);
        // Going on behind the whole tag keeps its closing mark from being taken for an opening
        // one.
        i = end;
    }
    return tags;
}

QString tagMention(const QString& tag) {
    // A tag with a space needs the closing mark, or tagsInText would read "#two words" as "two".
    const QString mention = QLatin1Char('#') + tag;
    return tag.contains(QLatin1Char(' ')) ? mention + QLatin1Char('#') : mention;
}

void linkTags(SQLiteConnection& db, int64_t noteKey, const std::vector<std::optional<QString>>& titles,
              double bearNow) {
    // Only the joins are removed; tag rows stay, even those no note uses any more.
    db.run(QStringLiteral("DELETE FROM Z_5TAGS WHERE Z_5NOTES = ?"), {SQLValue::integer(noteKey)});
    for (const std::optional<QString>& title : titles) {
        // Among rows with the same title the lowest key is taken. A null title skips the search,
        // as "= NULL" matches nothing in SQL, and so gets a new row each time.
        std::vector<int64_t> keys;
        if (title)
            keys = db.rows(
                QStringLiteral("SELECT Z_PK FROM ZSFNOTETAG WHERE ZTITLE = ? ORDER BY Z_PK LIMIT 1"),
                {SQLValue::text(*title)}, [](const SQLiteRow& row) { return row.integer(0).value_or(0); });
        if (keys.empty()) {
            // ZISROOT is 1 only for a title without a slash: "work" gets 1, "work/plan" and a null
            // title get 0. No row is added for the parent "work".
            db.run(QStringLiteral(
                       "INSERT INTO ZSFNOTETAG (Z_ENT, Z_OPT, ZENCRYPTED, ZHIDESUBTAGSNOTES, ZISROOT, "
                       "ZPINNED, ZSORTING, ZSORTINGDIRECTION, ZVERSION, ZMODIFICATIONDATE, ZTITLE, "
                       "ZUNIQUEIDENTIFIER) VALUES (?, 1, 0, 0, ?, 0, 0, 0, 1, ?, ?, ?)"),
                   {SQLValue::integer(tagEntity),
                    SQLValue::integer(title && !title->contains(QLatin1Char('/')) ? 1 : 0),
                    SQLValue::real(bearNow), SQLValue::text(title),
                    SQLValue::text(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())});
            keys.push_back(db.lastInsertRowID());
        }
        db.run(QStringLiteral("INSERT OR IGNORE INTO Z_5TAGS (Z_5NOTES, Z_13TAGS) VALUES (?, ?)"),
               {SQLValue::integer(noteKey), SQLValue::integer(keys.front())});
    }
}

std::vector<std::optional<QString>> linkedTags(SQLiteConnection& db, int64_t noteKey) {
    // The order is that of the tag rows' keys, not the one in which linkTags was given the titles.
    return db.rows(QStringLiteral("SELECT t.ZTITLE FROM Z_5TAGS j JOIN ZSFNOTETAG t ON t.Z_PK = j.Z_13TAGS "
                                  "WHERE j.Z_5NOTES = ? ORDER BY t.Z_PK"),
                   {SQLValue::integer(noteKey)}, [](const SQLiteRow& row) { return row.text(0); });
}

void renameTagRows(SQLiteConnection& db, const QString& from, const QString& to) {
    // Only whole titles match, so renaming "work" leaves "work/plan" alone. A row already titled
    // `to` is not merged, and both then share the title.
    db.run(QStringLiteral("UPDATE ZSFNOTETAG SET ZTITLE = ?, Z_OPT = Z_OPT + 1 WHERE ZTITLE = ?"),
           {SQLValue::text(to), SQLValue::text(from)});
}

} // namespace quillby
