/*
 * Fits a title on one line by counting graphemes, so an emoji or accented letter made of several
 * code points is not cut apart.
 */
#include "app/ShortenTitle.h"

#include "history/FindNoteModel.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace quillby {

QString shortenTitle(const QString& title, int limit) {
    static const QRegularExpression newlines(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QString joined = title.split(newlines, Qt::SkipEmptyParts).join(u' ');
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
    int count = 0;
    qsizetype cut = 0;
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
        // With limit 4, “abcdef” marks the cut at 3 and the fifth character ends the loop: “abc…”.
        // “abcd” comes back whole.
        if (count == limit - 1)
            cut = graphemes.position();
        if (count > limit)
            return trimBlanks(joined.left(cut)) + u'…';
    }
    return joined;
}

} // namespace quillby
