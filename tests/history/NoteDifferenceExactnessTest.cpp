// The difference against Myers' algorithm: on random and adversarial pairs both must give valid scripts of
// the same, shortest, length. Where two shortest scripts exist they may pick different ones.
#include "ReferenceDifference.h"
#include "history/NoteChanges.h"
#include "ui/UnicodeText.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace quillby {
namespace {

using Sequence = std::vector<int>;

// The length of a script: each true flag is one removed or one inserted element, so changing [1,
// 2] to [2, 3] by dropping 1 and adding 3 counts 2.
qsizetype edits(const OffsetSets& difference) {
    return std::count(difference.removed.begin(), difference.removed.end(), true) +
           std::count(difference.inserted.begin(), difference.inserted.end(), true);
}

// A script is valid when what it keeps of the old elements equals, in order, what it keeps of the new.
bool keepsEqualElements(const OffsetSets& difference, qsizetype oldCount, qsizetype newCount,
                        const std::function<bool(qsizetype, qsizetype)>& equal) {
    // The flags must cover both sequences exactly, as the walk below indexes them by element.
    if (qsizetype(difference.removed.size()) != oldCount || qsizetype(difference.inserted.size()) != newCount)
        return false;
    qsizetype o = 0;
    qsizetype n = 0;
    // Each turn skips the flagged elements on both sides and compares the next kept pair. With old
    // [1, 2], new [2, 3], removed {true, false} and inserted {false, true}, it compares old[1]
    // with new[0], then skips the 3 and ends with both sides used up.
    for (;;) {
        while (o < oldCount && difference.removed[o])
            ++o;
        while (n < newCount && difference.inserted[n])
            ++n;
        // After the skipping, an index short of its count stands on a kept element. If only one
        // side has run out, that element has no partner and the script is invalid.
        if (o == oldCount || n == newCount)
            return o == oldCount && n == newCount;
        if (!equal(o++, n++))
            return false;
    }
}

// Both differences valid, and of one length; the reference is a shortest script.
void expectShortest(const Sequence& a, const Sequence& b,
                    const std::function<bool(qsizetype, qsizetype)>& equal, const std::string& what) {
    // The equality test comes from the caller, so a script over numbers can be judged by the
    // strings behind them.
    const OffsetSets ours = lineDifference(a, b);
    const OffsetSets reference = test::myersDifference(a, b);
    ASSERT_TRUE(keepsEqualElements(ours, qsizetype(a.size()), qsizetype(b.size()), equal)) << what;
    ASSERT_TRUE(keepsEqualElements(reference, qsizetype(a.size()), qsizetype(b.size()), equal)) << what;
    ASSERT_EQ(edits(ours), edits(reference)) << what;
    // This checks the reference itself. A shortest script keeps a longest common subsequence and
    // edits the rest: for [1, 2] and [2, 3] that is 4 - 2 * 1 = 2.
    ASSERT_EQ(qsizetype(a.size() + b.size()) - 2 * commonLength(a, b), edits(reference)) << what;
}

void expectShortest(const Sequence& a, const Sequence& b, const std::string& what) {
    expectShortest(
        a, b, [&](qsizetype o, qsizetype n) { return a[o] == b[n]; }, what);
}

// Both helpers below draw from the one engine, so adding, dropping or moving a draw changes every
// pair made after it.
class PairMaker {
public:
    explicit PairMaker(unsigned seed) : random(seed) {}

    // Gives 0 to n - 1. n must be at least 1, since the distribution needs a range that is not
    // empty.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    Sequence randomSequence(int length, int alphabet) {
        // The inner parentheses make a vector of that many elements. Braces directly around the
        // number would make a single element holding it.
        Sequence s{std::vector<int>(size_t(length))};
        for (int& x : s)
            x = pick(alphabet);
        return s;
    }

    // The kinds of pair that make a difference slow or wrong: few symbols, repeats, reorderings.
    std::pair<Sequence, Sequence> pair(int kind, int length) {
        const int alphabets[] = {1, 2, 3, 8, 50};
        Sequence a = randomSequence(length, alphabets[pick(5)]);
        Sequence b;
        switch (kind) {
        case 0: // unrelated
            // The length runs from 0 to twice that of a, so the second sequence may be empty or
            // much the longer one.
            b = randomSequence(pick(2 * length + 1), alphabets[pick(5)]);
            break;
        case 1: // shuffled
            b = a;
            std::shuffle(b.begin(), b.end(), random);
            break;
        case 2: // reversed
            b.assign(a.rbegin(), a.rend());
            break;
        case 3: { // a block moved elsewhere
            b = a;
            if (!b.empty()) {
                // from is a valid index and to lies in from + 1 to size, so the block is never
                // empty. The rotation brings it to the front: {1, 2, 3, 4, 5} with from 2 and to 4
                // becomes {3, 4, 1, 2, 5}.
                const int from = pick(int(b.size()));
                const int to = from + pick(int(b.size()) - from) + 1;
                std::rotate(b.begin(), b.begin() + from, b.begin() + to);
            }
            break;
        }
        case 4: // scattered edits
            b = a;
            for (int i = pick(8); i-- > 0;) {
                // at may equal the size, which is a valid place to insert but not to erase; an
                // emptied b therefore gets an insertion. Inserted values go up to 59, beyond the
                // largest alphabet, so some have no equal in a.
                const int at = pick(int(b.size()) + 1);
                if (pick(2) && at < int(b.size()))
                    b.erase(b.begin() + at);
                else
                    b.insert(b.begin() + at, pick(60));
            }
            break;
        default: { // one period against another
            // The random elements are dropped for a counted pattern. With period 2, a runs 0 1 0 1
            // while b runs 0 2 1 0 2 1 0 0, the i / 7 shifting its phase every seven elements.
            a.clear();
            const int period = 1 + pick(4);
            for (int i = 0; i < length; ++i) {
                a.push_back(i % period);
                b.push_back((i * 2 + i / 7) % (period + 1));
            }
            break;
        }
        }
        return {a, b};
    }

private:
    std::mt19937 random;
};

TEST(DifferenceExactnessTest, MatchesTheReferenceLengthOnRandomAndAdversarialPairs) {
    PairMaker maker(20240611);
    for (int round = 0; round < 4000; ++round) {
        // Every fiftieth round has 200 to 1399 elements, the others 0 to 139, so empty sequences
        // occur too.
        const int length = round % 50 == 0 ? 200 + maker.pick(1200) : maker.pick(140);
        const auto [a, b] = maker.pair(round % 6, length);
        expectShortest(a, b, "round " + std::to_string(round));
        // A failed ASSERT leaves only the helper it stands in, so the loop has to stop itself.
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(DifferenceExactnessTest, MatchesTheReferenceLengthOnLargePairs) {
    PairMaker maker(7);
    // Initializers in braces are evaluated from left to right, so the draws for these sequences
    // come in a fixed order. The first case has a known answer: 2500 elements are common and 500
    // are removed.
    const struct {
        const char* name;
        Sequence a;
        Sequence b;
    } cases[] = {
        {"one symbol repeated", Sequence(3000, 1), Sequence(2500, 1)},
        {"two symbols at random", maker.randomSequence(3000, 2), maker.randomSequence(2800, 2)},
        {"drawn from forty", maker.randomSequence(3000, 40), maker.randomSequence(3000, 40)},
        {"long against short", maker.randomSequence(5000, 4), maker.randomSequence(70, 4)},
    };
    for (const auto& c : cases)
        expectShortest(c.a, c.b, c.name);
}

// Lines and tokens numbered canonically: the scripts keep only canonically equal elements.
TEST(DifferenceExactnessTest, KeepsOnlyCanonicallyEqualLinesAndTokens) {
    const QString lines[] = {"", "a", "a\r", "caf\u00E9", "cafe\u0301", "- item", "x y", "\u00C5", "\u212B"};
    const QString words[] = {"word", "\u00E9", "e\u0301", "w", "x"};
    const QString blanks[] = {" ", "  ", "\t"};
    PairMaker maker(99);
    // Enough distinct lines, in both forms, to outgrow the numbering's short list.
    const auto text = [&](int lineCount) {
        QStringList result;
        for (int i = 0; i < lineCount; ++i)
            result << (maker.pick(3)
                           ? lines[maker.pick(int(std::size(lines)))]
                           : (maker.pick(2) ? "\u00E9 " : "e\u0301 ") + QString::number(maker.pick(40)));
        return result.join(u'\n');
    };
    const auto line = [&](int wordCount) {
        QString result;
        // The first word has a blank before it only half the time, the later ones always.
        for (int i = 0; i < wordCount; ++i)
            result += (i > 0 || maker.pick(2) ? blanks[maker.pick(3)] : QString()) + words[maker.pick(5)];
        return result;
    };
    for (int round = 0; round < 1500; ++round) {
        const bool byLines = round % 2 == 0;
        const QString before = byLines ? text(maker.pick(60)) : line(maker.pick(60));
        const QString after = byLines ? text(maker.pick(60)) : line(maker.pick(60));
        // The parts split from the texts are views into before and after, so those strings must
        // outlive them.
        std::vector<QStringView> oldParts, newParts;
        if (byLines) {
            for (QStringView part : QStringView(before).split(u'\n'))
                oldParts.push_back(part);
            for (QStringView part : QStringView(after).split(u'\n'))
                newParts.push_back(part);
        } else {
            oldParts = wordTokens(before);
            newParts = wordTokens(after);
        }
        // One numbering serves both sides. With one for each, equal numbers would not mean equal
        // strings.
        CanonicalSymbols symbols;
        const Sequence a = symbols.symbols(oldParts);
        const Sequence b = symbols.symbols(newParts);
        // Kept pairs are compared as strings, so two different strings given one number would fail
        // here.
        expectShortest(
            a, b, [&](qsizetype o, qsizetype n) { return canonicallyEqual(oldParts[o], newParts[n]); },
            "round " + std::to_string(round));
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(CanonicalSymbolsTest, GivesOneNumberExactlyToCanonicallyEqualStrings) {
    const QString strings[] = {"caf\u00E9",    "cafe\u0301", "cafe",         "a\u0301\u0323", "a\u0323\u0301",
                               "\u1EA1\u0301", "\u00C5",     "\u212B",       "A\u030A",       "a",
                               "a\r",          "",           "\u00E9\u00E9", "e\u0301\u00E9"};
    std::vector<QString> all(std::begin(strings), std::end(strings));
    // Each pair goes in at index i, inside the pairs before it: the composed forms stand at 0 to
    // 29 and the decomposed ones follow in reverse. The second spelling of x0 is thus numbered
    // after 58 other strings, and the strings listed above come last.
    for (int i = 0; i < 30; ++i) // past the short list that the numbering starts with
        all.insert(all.begin() + i,
                   {QStringLiteral("x%1\u00E9").arg(i), QStringLiteral("x%1e\u0301").arg(i)});
    CanonicalSymbols symbols;
    std::vector<int> numbers;
    for (const QString& s : all)
        numbers.push_back(symbols.symbol(s));
    // Both directions are checked at once: equal strings must share a number, and unequal ones
    // must not.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(numbers[i] == numbers[j], canonicallyEqual(all[i], all[j]))
                << qPrintable(all[i]) << " / " << qPrintable(all[j]);
}

} // namespace
} // namespace quillby
