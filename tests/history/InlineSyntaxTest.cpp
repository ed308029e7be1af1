// The inline scanner and the comment removal against the regular expressions they stand for: the same
// matches with the same groups, on random texts of the pieces that matter and on every character in the
// places where its class decides.
#include "history/InlineSyntax.h"

#include "history/IcuRegex.h"
#include "history/NoteRenderer.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace quillby {
namespace {

constexpr int groupCount = 14;

using Matches = std::vector<std::vector<std::pair<qsizetype, qsizetype>>>;

template <class Matcher> Matches allMatches(Matcher& matcher) {
    Matches result;
    while (matcher.find()) {
        result.emplace_back();
        for (int g = 0; g < groupCount; ++g)
            result.back().emplace_back(matcher.start(g), matcher.end(g));
    }
    return result;
}

void expectSameMatches(const QString& text) {
    IcuMatcher expected(inlinePattern(), text);
    InlineScanner scanned(text);
    const Matches want = allMatches(expected);
    const Matches got = allMatches(scanned);
    EXPECT_EQ(got, want) << qPrintable(text.toHtmlEscaped()) << " (" << text.size() << " units)";
}

QString withoutCommentsByPattern(const QString& text) {
    IcuMatcher comment(commentPattern(), text);
    QString result;
    qsizetype done = 0;
    while (comment.find()) {
        result += QStringView(text).sliced(done, comment.start() - done);
        done = comment.end();
    }
    return result + text.sliced(done);
}

TEST(InlineScannerTest, FindsWhatThePatternFindsInRandomTexts) {
    // Openers, closers and characters of each class the pattern tells apart: word characters of several
    // kinds (marks, joiners, letters beyond the first plane), white space that is not a space, line ends
    // that are not line feeds, numbers that are not digits, lone surrogates.
    const QString pieces[] = {"*",
                              "**",
                              "_",
                              "~~",
                              "==",
                              "`",
                              "[",
                              "]",
                              "(",
                              ")",
                              "!",
                              "#",
                              "/",
                              "&",
                              "-",
                              " ",
                              "\t",
                              "\n",
                              "\r",
                              "a",
                              "b",
                              "1",
                              "x y",
                              "\u00E9",
                              "e\u0301",
                              "\u00A0",
                              "\u2028",
                              "\u0085",
                              "\u000B",
                              "\u200C",
                              "\U0001D400",
                              "\U0001F600",
                              QString(QChar(0xD800)),
                              QString(QChar(0xDC00)),
                              "http://",
                              "https://",
                              "a.b",
                              "<",
                              ">",
                              "\u0663",
                              "\u216B",
                              "\u00BD",
                              "\u01C5",
                              "~",
                              "=",
                              "![",
                              "](",
                              "[[",
                              "]]",
                              "<!--",
                              "-->"};
    std::mt19937 random(4242);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < length; ++i)
            text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
        expectSameMatches(text);
        EXPECT_EQ(withoutComments(text), withoutCommentsByPattern(text)) << qPrintable(text.toHtmlEscaped());
        if (HasFailure())
            return;
    }
}

TEST(InlineScannerTest, ClassifiesEveryCharacterAsThePatternDoes) {
    // Each template puts the character where its class decides a match: next to an opener or a closer,
    // inside a lazy run, a link target, an address, a tag.
    const QString templates[] = {"%1*x*",  "*x*%1", "*%1x*", "*x%1*", "_x_%1",    "%1_x_",       "**x%1x**",
                                 "`a%1b`", "#%1",   "#1%1a", "%1#a",  "[a](b%1)", "http://a%1b", "<!--%1-->"};
    QString text;
    const auto check = [&] {
        expectSameMatches(text);
        EXPECT_EQ(withoutComments(text), withoutCommentsByPattern(text)) << qPrintable(text.toHtmlEscaped());
        text.clear();
    };
    for (char32_t c = 1; c < 0x110000; c += c < 0x10000 ? 1 : 61) {
        const QString character = QString::fromUcs4(&c, 1);
        for (const QString& t : templates)
            text += t.arg(character) + u'\n';
        if (text.size() > 4000)
            check();
        if (HasFailure())
            return;
    }
    check();
}

// The lines that made every opener search the rest of the line: the result still holds no match.
TEST(InlineScannerTest, LongLinesOfUnclosedOpenersHaveNoMatch) {
    for (const QString& piece : {QStringLiteral("int *p, "), QStringLiteral(" *a"), QStringLiteral("[x "),
                                 QStringLiteral("<!-- ")}) {
        QString line;
        while (line.size() < 200 * 1024)
            line += piece;
        InlineScanner scanner(line);
        EXPECT_FALSE(scanner.find()) << qPrintable(piece);
        EXPECT_EQ(withoutComments(line), line) << qPrintable(piece);
    }
}

} // namespace
} // namespace quillby
