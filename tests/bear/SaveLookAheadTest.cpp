/*
 * Checks that SaveLookAhead hands out, index by index, the same digest as a direct computation,
 * and that destroying it part way through a batch ends its worker. Both tests take results by
 * rising index, starting at 0, from a batch of numbered notes whose texts grow with the index.
 */
#include "bear/SaveLookAhead.h"

#include "support/SaveLookAheadTestPeer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace quillby;

namespace {

std::vector<std::pair<BearNote, QString>> notes(int count) {
    std::vector<std::pair<BearNote, QString>> list;
    for (int i = 0; i < count; ++i) {
        BearNote note;
        note.id = QStringLiteral("N%1").arg(i);
        note.title = QStringLiteral("Note %1").arg(i);
        // The template is repeated before arg fills it in, and arg replaces each %1 at once, so
        // note 2 holds three lines that all read "Text of note 2".
        note.text = QStringLiteral("Text of note %1\n").repeated(i + 1).arg(i);
        list.emplace_back(note, QStringLiteral("m"));
    }
    return list;
}

} // namespace

TEST(SaveLookAhead, AnswersEachNotesOwnDigestInOrderWithTheTextWhereAsked) {
    // One note more than three windows, so taking has to move the window on several times and the
    // batch does not end on a window's edge.
    const auto batch = notes(int(SaveLookAhead::window) * 3 + 1);
    std::vector<bool> withText;
    for (size_t i = 0; i < batch.size(); ++i)
        withText.push_back(i % 3 != 0);
    SaveLookAhead ahead(batch, withText);
    for (size_t i = 0; i < batch.size(); ++i) {
        const NoteDigest digest = ahead.take(i);
        const NoteDigest expected = noteDigest(batch[i].first, withText[i]);
        EXPECT_EQ(digest.hash, expected.hash) << i;
        EXPECT_EQ(digest.compressedText, expected.compressedText) << i;
    }
}

TEST(SaveLookAhead, EndsItsWorkerWhenASaveStopsThePassEarly) {
    const auto batch = notes(50);
    // Stops before the first take, after one take, and with a single note left.
    for (const size_t takenBeforeStop : {size_t(0), size_t(1), batch.size() - 1}) {
        SCOPED_TRACE(takenBeforeStop);
        auto ahead = std::make_unique<SaveLookAhead>(batch, std::vector<bool>(batch.size(), true));
        const std::shared_ptr<size_t> made = SaveLookAheadTestPeer::countMade(*ahead);
        for (size_t i = 0; i < takenBeforeStop; ++i)
            EXPECT_EQ(ahead->take(i).hash, contentHash(batch[i].first));

        auto gone = std::async(std::launch::async, [&] { ahead.reset(); });
        // Far longer than ending the worker takes. A worker left waiting for saves that never come keeps
        // the destructor from returning, and nothing could end the test after that.
        if (gone.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the destructor did not end the worker";
            std::fflush(stdout);
            std::_Exit(EXIT_FAILURE);
        }
        // Read only once the destructor has returned, so the count no longer moves. With 49 of 50
        // notes taken, the batch size caps the bound at 50.
        EXPECT_LE(*made, std::min(batch.size(), takenBeforeStop + SaveLookAhead::window));
    }
}
