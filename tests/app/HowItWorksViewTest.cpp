/*
 * Shows the page in real widgets and measures what comes out: one test checks the column's width
 * and that no label is cut, the other checks the wording, the order and the scrolling. Both walk
 * one list, the heading and then the title and body of each section, built from the view's own
 * accessors. The expected wording is written out in full, so a changed, added or dropped section
 * fails until the list here is changed too.
 */
#include "app/HowItWorksView.h"

#include "support/ViewActions.h"

#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using namespace test;

// Every label of the page, top to bottom as it shows.
std::vector<QLabel*> labelsInOrder(const HowItWorksView& view) {
    std::vector<QLabel*> labels{&view.headingLabel()};
    for (size_t i = 0; i < HowItWorksView::sections.size(); ++i) {
        labels.push_back(&view.titleLabel(i));
        labels.push_back(&view.bodyLabel(i));
    }
    return labels;
}

// Measured against the column and not the page, so a scrolled page gives the same numbers.
int topInColumn(const HowItWorksView& view, const QWidget& widget) {
    return widget.mapTo(&view.column(), QPoint(0, 0)).y();
}

TEST(HowItWorksViewTest, TheColumnStopsAtItsWidthAtTheLeftAndTakesANarrowPage) {
    struct Case {
        int pageWidth;
        int columnWidth;
    };
    for (const Case& c : {Case{1000, 620}, Case{420, 420}}) {
        SCOPED_TRACE(c.pageWidth);
        HowItWorksView view;
        // With a page this tall, a scroll bar has no reason to take width from the narrow case,
        // where the column must fill all 420.
        showActive(view, {c.pageWidth, 2000});
        EXPECT_EQ(view.column().width(), c.columnWidth);
        EXPECT_EQ(view.column().mapTo(&view, QPoint(0, 0)).x(), 0);
        // Every text fits the column, wrapping as it must: none is cut at the right.
        for (const QLabel* label : labelsInOrder(view)) {
            // The label's right edge must stay 32 short of the column's: at most 588 in the wide
            // case and 388 in the narrow one.
            EXPECT_LE(label->mapTo(&view.column(), QPoint(label->width(), 0)).x(), c.columnWidth - 32);
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

TEST(HowItWorksViewTest, TextsShowInTheirOrderWhateverTheSizeAndTheShortPageScrolls) {
    const QStringList expected{
        QStringLiteral("Quillby saves every change to your Bear notes, so you can always go back."),
        QStringLiteral("See a note as it was"),
        QStringLiteral(
            "Pick the note under All notes, or under Activity if it changed lately, then pick a saved "
            "time. The paw at the top of your screen goes straight to the note open in Bear."),
        QStringLiteral("See what changed"),
        QStringLiteral(
            "Show changes marks what a version added, highlighted, and what it took out, crossed out."),
        QStringLiteral("Put an old version back"),
        QStringLiteral(
            "Restore this version puts it into Bear at once. Undo is right there, and the version it "
            "replaced stays in the list."),
        QStringLiteral("Find a note you trashed"),
        QStringLiteral("Trashed notes keeps every note that is no longer among your Bear notes, with all its "
                       "versions. Put back in Bear brings one back."),
        QStringLiteral("Your history stays on this computer"),
        QStringLiteral(
            "Nothing is sent anywhere, unless you sign in to Cloud sync and choose the notes it sends."),
    };
    for (const QSize size : {QSize(900, 900), QSize(300, 240)}) {
        SCOPED_TRACE(size.width());
        HowItWorksView view;
        showActive(view, size);
        QStringList shown;
        // Starts below zero so that a heading at the very top, at 0, still counts as lower than
        // the last.
        int lastTop = -1;
        for (const QLabel* label : labelsInOrder(view)) {
            shown << label->text();
            EXPECT_GT(topInColumn(view, *label), lastTop);
            lastTop = topInColumn(view, *label);
        }
        EXPECT_EQ(shown, expected);
        // The comparison gives the expected answer for each size: 900 high must have nothing to
        // scroll, 240 high must have something.
        EXPECT_EQ(view.verticalScrollBar()->maximum() > 0, size.height() < 500);
    }
}

} // namespace
} // namespace quillby
