#include "history/NoteChanges.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quillby {

namespace {

using Word = std::uint64_t;
constexpr int wordBits = 64;

// Below this many cells a plain table is cheaper than splitting further.
constexpr qsizetype smallTableCells = 4096;

// A longest common subsequence in linear memory. Each half of the shorter side is compared with the whole
// of the other side by the bit-parallel row recurrence (64 cells a machine word), the split point that
// keeps the most in common is taken, and the two halves are solved the same way. The cost is about twice
// that of one full table, n·m/64 word operations, whatever the texts look like.
class LongestCommon {
public:
    LongestCommon(std::vector<int> oldSymbols, std::vector<int> newSymbols, int symbolCount)
        : a(std::move(oldSymbols)), b(std::move(newSymbols)), removedHere(a.size()), insertedHere(b.size()),
          firstAt(size_t(symbolCount), -1), countOf(size_t(symbolCount)), denseSlot(size_t(symbolCount), -1) {
    }

    void run() { solve(0, qsizetype(a.size()), 0, qsizetype(b.size())); }

    // The length alone, in one pass of the recurrence.
    qsizetype length() {
        const bool aRows = a.size() <= b.size();
        commonPrefixes(aRows ? a : b, aRows ? b : a, forward);
        return forward.back();
    }

    const std::vector<int> a;
    const std::vector<int> b;
    std::vector<bool> removedHere;
    std::vector<bool> insertedHere;

private:
    void solve(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        while (aLo < aHi && bLo < bHi && a[aLo] == b[bLo])
            ++aLo, ++bLo;
        while (aLo < aHi && bLo < bHi && a[aHi - 1] == b[bHi - 1])
            --aHi, --bHi;
        const qsizetype aLength = aHi - aLo;
        const qsizetype bLength = bHi - bLo;
        if (aLength == 0 || bLength == 0) {
            std::fill(removedHere.begin() + aLo, removedHere.begin() + aHi, true);
            std::fill(insertedHere.begin() + bLo, insertedHere.begin() + bHi, true);
            return;
        }
        if (aLength == 1 || bLength == 1) {
            solveSingle(aLo, aHi, bLo, bHi);
            return;
        }
        if (aLength * bLength <= smallTableCells) {
            solveTable(aLo, aHi, bLo, bHi);
            return;
        }
        // Split the shorter side: the rows of the recurrence, while the longer side lies along the words.
        qsizetype aMiddle = 0;
        qsizetype bMiddle = 0;
        if (aLength <= bLength) {
            aMiddle = aLo + aLength / 2;
            bMiddle = bLo + bestSplit(a, aLo, aMiddle, aHi, b, bLo, bHi);
        } else {
            bMiddle = bLo + bLength / 2;
            aMiddle = aLo + bestSplit(b, bLo, bMiddle, bHi, a, aLo, aHi);
        }
        solve(aLo, aMiddle, bLo, bMiddle);
        solve(aMiddle, aHi, bMiddle, bHi);
    }

    static std::vector<int> slice(const std::vector<int>& s, qsizetype lo, qsizetype hi, bool reversed) {
        std::vector<int> part(s.begin() + lo, s.begin() + hi);
        if (reversed)
            std::reverse(part.begin(), part.end());
        return part;
    }

    // The offset into the columns colLo..colHi at which rows rowLo..rowMiddle and rowMiddle..rowHi together
    // keep the most in common: the first half read forwards, the second backwards.
    qsizetype bestSplit(const std::vector<int>& rows, qsizetype rowLo, qsizetype rowMiddle, qsizetype rowHi,
                        const std::vector<int>& columns, qsizetype colLo, qsizetype colHi) {
        commonPrefixes(slice(rows, rowLo, rowMiddle, false), slice(columns, colLo, colHi, false), forward);
        commonPrefixes(slice(rows, rowMiddle, rowHi, true), slice(columns, colLo, colHi, true), backward);
        const qsizetype n = colHi - colLo;
        qsizetype best = 0;
        for (qsizetype j = 1; j <= n; ++j)
            if (forward[j] + backward[n - j] > forward[best] + backward[n - best])
                best = j;
        return best;
    }

    // lengths[j]: the longest common subsequence of rows and the first j columns. The bit vector holds one
    // bit a column; a zero bit marks a column where the common length grows, so the length over a prefix
    // is the count of zero bits in it.
    void commonPrefixes(const std::vector<int>& rows, const std::vector<int>& columns,
                        std::vector<int>& lengths) {
        const qsizetype n = qsizetype(columns.size());
        const qsizetype words = (n + wordBits - 1) / wordBits;
        bits.assign(size_t(words), ~Word(0));
        matches.assign(size_t(words), 0);
        nextAt.resize(size_t(n));
        for (qsizetype j = n; j-- > 0;) {
            const int symbol = columns[j];
            nextAt[j] = firstAt[symbol];
            firstAt[symbol] = int(j);
            ++countOf[symbol];
        }
        // A symbol with at least one column a word gets its match bits made once; there are at most 64 of
        // them. The others have theirs set and cleared for each row, at no more cost than the row itself.
        dense.clear();
        for (qsizetype j = 0; j < n; ++j) {
            const int symbol = columns[j];
            if (countOf[symbol] >= words && denseSlot[symbol] < 0) {
                denseSlot[symbol] = int(dense.size() / size_t(words));
                dense.resize(dense.size() + size_t(words));
                Word* mask = dense.data() + qsizetype(denseSlot[symbol]) * words;
                for (int k = firstAt[symbol]; k >= 0; k = nextAt[k])
                    mask[k / wordBits] |= Word(1) << (k % wordBits);
            }
        }
        for (const int symbol : rows) {
            const int first = firstAt[symbol];
            if (first < 0)
                continue; // no match in this row: the row leaves the vector as it was
            const bool sparse = denseSlot[symbol] < 0;
            if (sparse)
                for (int j = first; j >= 0; j = nextAt[j])
                    matches[j / wordBits] |= Word(1) << (j % wordBits);
            const Word* const mask =
                sparse ? matches.data() : dense.data() + qsizetype(denseSlot[symbol]) * words;
            Word carry = 0;
            for (qsizetype w = 0; w < words; ++w) {
                const Word v = bits[w];
                const Word m = mask[w];
                const unsigned __int128 sum = (unsigned __int128)v + (v & m) + carry; // add with carry
                carry = Word(sum >> wordBits);
                bits[w] = Word(sum) | (v & ~m);
            }
            if (sparse)
                for (int j = first; j >= 0; j = nextAt[j])
                    matches[j / wordBits] = 0;
        }
        for (const int symbol : columns) {
            firstAt[symbol] = -1;
            countOf[symbol] = 0;
            denseSlot[symbol] = -1;
        }
        lengths.resize(size_t(n) + 1);
        lengths[0] = 0;
        for (qsizetype j = 0; j < n; ++j)
            lengths[j + 1] = lengths[j] + int(((bits[j / wordBits] >> (j % wordBits)) & 1) == 0);
    }

    // One side holds a single element: keep its first equal on the other side, if there is one.
    void solveSingle(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        std::fill(removedHere.begin() + aLo, removedHere.begin() + aHi, true);
        std::fill(insertedHere.begin() + bLo, insertedHere.begin() + bHi, true);
        if (aHi - aLo == 1) {
            const auto at = std::find(b.begin() + bLo, b.begin() + bHi, a[aLo]);
            if (at != b.begin() + bHi) {
                removedHere[aLo] = false;
                insertedHere[at - b.begin()] = false;
            }
        } else {
            const auto at = std::find(a.begin() + aLo, a.begin() + aHi, b[bLo]);
            if (at != a.begin() + aHi) {
                insertedHere[bLo] = false;
                removedHere[at - a.begin()] = false;
            }
        }
    }

    // The textbook table of common suffix lengths, read from the front.
    void solveTable(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        table.assign(size_t((n + 1) * (m + 1)), 0);
        const auto at = [&](qsizetype i, qsizetype j) -> int& { return table[size_t(i * (m + 1) + j)]; };
        for (qsizetype i = n; i-- > 0;)
            for (qsizetype j = m; j-- > 0;)
                at(i, j) =
                    a[aLo + i] == b[bLo + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < n && j < m) {
            if (a[aLo + i] == b[bLo + j]) {
                ++i, ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                removedHere[aLo + i++] = true;
            } else {
                insertedHere[bLo + j++] = true;
            }
        }
        std::fill(removedHere.begin() + aLo + i, removedHere.begin() + aHi, true);
        std::fill(insertedHere.begin() + bLo + j, insertedHere.begin() + bHi, true);
    }

    std::vector<int> firstAt;   // by symbol, the first column holding it; -1 outside commonPrefixes
    std::vector<int> countOf;   // by symbol, its columns; 0 outside commonPrefixes
    std::vector<int> denseSlot; // by symbol, its mask in dense; -1 outside commonPrefixes and when sparse
    std::vector<int> nextAt;    // by column, the next column with the same symbol
    std::vector<Word> dense;
    std::vector<Word> bits;
    std::vector<Word> matches;
    std::vector<int> forward;
    std::vector<int> backward;
    std::vector<int> table;
};

} // namespace

qsizetype commonLength(std::span<const int> oldSymbols, std::span<const int> newSymbols) {
    size_t head = 0;
    while (head < oldSymbols.size() && head < newSymbols.size() && oldSymbols[head] == newSymbols[head])
        ++head;
    size_t tail = 0;
    while (tail < oldSymbols.size() - head && tail < newSymbols.size() - head &&
           oldSymbols[oldSymbols.size() - 1 - tail] == newSymbols[newSymbols.size() - 1 - tail])
        ++tail;
    const auto oldMiddle = oldSymbols.subspan(head, oldSymbols.size() - head - tail);
    const auto newMiddle = newSymbols.subspan(head, newSymbols.size() - head - tail);
    if (oldMiddle.empty() || newMiddle.empty())
        return qsizetype(head + tail);
    const int largest = std::max(*std::max_element(oldMiddle.begin(), oldMiddle.end()),
                                 *std::max_element(newMiddle.begin(), newMiddle.end()));
    LongestCommon common({oldMiddle.begin(), oldMiddle.end()}, {newMiddle.begin(), newMiddle.end()},
                         largest + 1);
    return qsizetype(head + tail) + common.length();
}

OffsetSets lineDifference(std::span<const int> oldSymbols, std::span<const int> newSymbols) {
    const qsizetype oldCount = qsizetype(oldSymbols.size());
    const qsizetype newCount = qsizetype(newSymbols.size());
    OffsetSets result{std::vector<bool>(oldCount), std::vector<bool>(newCount)};

    qsizetype lo = 0;
    while (lo < oldCount && lo < newCount && oldSymbols[lo] == newSymbols[lo])
        ++lo;
    qsizetype oldHi = oldCount;
    qsizetype newHi = newCount;
    while (oldHi > lo && newHi > lo && oldSymbols[oldHi - 1] == newSymbols[newHi - 1])
        --oldHi, --newHi;

    // An element without an equal on the other side belongs to no common subsequence, so every shortest
    // script edits it; leaving such elements out keeps the search small for texts with little in common.
    int largest = -1;
    for (qsizetype i = lo; i < oldHi; ++i)
        largest = std::max(largest, oldSymbols[i]);
    for (qsizetype i = lo; i < newHi; ++i)
        largest = std::max(largest, newSymbols[i]);
    std::vector<bool> inOld(largest + 1), inNew(largest + 1);
    for (qsizetype i = lo; i < oldHi; ++i)
        inOld[oldSymbols[i]] = true;
    for (qsizetype i = lo; i < newHi; ++i)
        inNew[newSymbols[i]] = true;

    std::vector<int> a, b;
    std::vector<qsizetype> aOffsets, bOffsets;
    for (qsizetype i = lo; i < oldHi; ++i) {
        if (inNew[oldSymbols[i]]) {
            a.push_back(oldSymbols[i]);
            aOffsets.push_back(i);
        } else {
            result.removed[i] = true;
        }
    }
    for (qsizetype i = lo; i < newHi; ++i) {
        if (inOld[newSymbols[i]]) {
            b.push_back(newSymbols[i]);
            bOffsets.push_back(i);
        } else {
            result.inserted[i] = true;
        }
    }

    LongestCommon common(std::move(a), std::move(b), largest + 1);
    common.run();
    for (size_t i = 0; i < aOffsets.size(); ++i)
        if (common.removedHere[i])
            result.removed[aOffsets[i]] = true;
    for (size_t i = 0; i < bOffsets.size(); ++i)
        if (common.insertedHere[i])
            result.inserted[bOffsets[i]] = true;
    return result;
}

} // namespace quillby
