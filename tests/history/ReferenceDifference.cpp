#include "ReferenceDifference.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quillby::test {

namespace {

// Myers' difference in linear space: find the middle snake of a shortest edit script, split there, and
// solve the two halves the same way.
class ShortestEdit {
    const std::vector<int> a;
    const std::vector<int> b;
    std::vector<int> forward;
    std::vector<int> backward;

public:
    ShortestEdit(std::vector<int> oldSymbols, std::vector<int> newSymbols)
        : a(std::move(oldSymbols)), b(std::move(newSymbols)), forward(a.size() + b.size() + 3),
          backward(forward.size()), removedHere(a.size()), insertedHere(b.size()) {}

    void run() { compare(0, int(a.size()), 0, int(b.size())); }

    std::vector<bool> removedHere;
    std::vector<bool> insertedHere;

private:
    void compare(int aLo, int aHi, int bLo, int bHi) {
        for (;;) {
            while (aLo < aHi && bLo < bHi && a[aLo] == b[bLo])
                ++aLo, ++bLo;
            while (aLo < aHi && bLo < bHi && a[aHi - 1] == b[bHi - 1])
                --aHi, --bHi;
            if (aLo == aHi || bLo == bHi)
                break;
            const auto split = middleSnake(aLo, aHi, bLo, bHi);
            if (!split)
                break; // nothing in common
            compare(aLo, split->first, bLo, split->second);
            aLo = split->first;
            bLo = split->second;
        }
        std::fill(removedHere.begin() + aLo, removedHere.begin() + aHi, true);
        std::fill(insertedHere.begin() + bLo, insertedHere.begin() + bHi, true);
    }

    // A point on a shortest path where the forward and the backward search meet, with both ranges
    // non-empty and without common ends; none when the ranges have nothing in common.
    std::optional<std::pair<int, int>> middleSnake(int aLo, int aHi, int bLo, int bHi) {
        const int n = aHi - aLo;
        const int m = bHi - bLo;
        const int maxD = (n + m + 1) / 2;
        const int length = 2 * maxD + 2;
        std::fill_n(forward.begin(), length, -1);
        std::fill_n(backward.begin(), length, -1);
        // Indexed by diagonal k = x - y, from -maxD to maxD. Diagonals not reached yet hold -1, so the
        // furthest step onto diagonal k is simply the larger of the two neighbours' moves.
        int* const v1 = forward.data() + maxD;
        int* const v2 = backward.data() + maxD;
        v1[1] = 0;
        v2[1] = 0;
        const int* const a0 = a.data() + aLo;
        const int* const b0 = b.data() + bLo;
        const int* const aEnd = a.data() + aHi - 1; // read backwards by the reverse search
        const int* const bEnd = b.data() + bHi - 1;
        const int delta = n - m;
        const bool oddDelta = delta % 2 != 0;
        const auto onGrid = [&](int k) { return k >= -maxD && k < length - maxD; };
        int k1Start = 0, k1End = 0, k2Start = 0, k2End = 0;
        for (int d = 0; d < maxD; ++d) {
            for (int k1 = -d + k1Start; k1 <= d - k1End; k1 += 2) {
                int x1 = std::max(v1[k1 + 1], v1[k1 - 1] + 1);
                int y1 = x1 - k1;
                while (x1 < n && y1 < m && a0[x1] == b0[y1])
                    ++x1, ++y1;
                v1[k1] = x1;
                if (x1 > n) {
                    k1End += 2;
                } else if (y1 > m) {
                    k1Start += 2;
                } else if (oddDelta) {
                    const int k2 = delta - k1;
                    if (onGrid(k2) && v2[k2] != -1 && x1 >= n - v2[k2])
                        return std::pair(aLo + x1, bLo + y1);
                }
            }
            for (int k2 = -d + k2Start; k2 <= d - k2End; k2 += 2) {
                int x2 = std::max(v2[k2 + 1], v2[k2 - 1] + 1);
                int y2 = x2 - k2;
                while (x2 < n && y2 < m && aEnd[-x2] == bEnd[-y2])
                    ++x2, ++y2;
                v2[k2] = x2;
                if (x2 > n) {
                    k2End += 2;
                } else if (y2 > m) {
                    k2Start += 2;
                } else if (!oddDelta) {
                    const int k1 = delta - k2;
                    if (onGrid(k1) && v1[k1] != -1 && v1[k1] >= n - x2)
                        return std::pair(aLo + v1[k1], bLo + v1[k1] - k1);
                }
            }
        }
        return std::nullopt;
    }
};

} // namespace

OffsetSets myersDifference(std::span<const int> oldSymbols, std::span<const int> newSymbols) {
    ShortestEdit edit({oldSymbols.begin(), oldSymbols.end()}, {newSymbols.begin(), newSymbols.end()});
    edit.run();
    return {edit.removedHere, edit.insertedHere};
}

} // namespace quillby::test
