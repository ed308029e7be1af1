/*
 * Checks that shortenTitle joins a title's lines with single spaces and measures length in
 * user-perceived characters, not UTF-16 units, through one table of titles run with a limit of 44.
 */
#include "app/ShortenTitle.h"

#include <gtest/gtest.h>

namespace quillby {
namespace {

TEST(ShortenTitle, JoinsLinesAndCutsAtUserPerceivedCharacters) {
    // 60 characters in all. The cut keeps 43, the last of them the space, which is dropped before
    // the ellipsis, so 42 remain.
    const QString sixty = QString(42, u'a') + u' ' + QString(17, u'b');
    const QString emoji = QStringLiteral("👩‍👩‍👧‍👦");
    // Two code units seen as one character.
    const QString accent = QStringLiteral("e\u0301");
    const struct {
        QString title;
        QString shown;
    } cases[] = {
        {"Groceries\nMonday", "Groceries Monday"},
        {"a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h", "a b c d e f g h"},
        {"\n\nTitle\n\n\nnext\n", "Title next"},
        {sixty, QString(42, u'a') + u'…'},
        {QString(44, u'x'), QString(44, u'x')},
        {QString(45, u'x'), QString(43, u'x') + u'…'},
        {emoji.repeated(44), emoji.repeated(44)},
        {emoji.repeated(45), emoji.repeated(43) + u'…'},
        {accent.repeated(50), accent.repeated(43) + u'…'},
        {QString(40, u'x') + QStringLiteral(" \t  ") + QString(10, u'y'), QString(40, u'x') + u'…'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortenTitle(c.title, 44), c.shown) << c.title.toStdString();
}

} // namespace
} // namespace quillby
