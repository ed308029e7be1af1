/*
 * Tests the NoteText widget in a shown window, from the text it is handed to what it displays and
 * where it is scrolled. A test usually passes a version through show(), which updates the view and
 * lets pending work finish, and then reads the view's document, scroll bar and count of renders.
 * The view compares each update with the one before it, so the order of calls in a test matters: a
 * new version sets the scroll position afresh, while new marks or another appearance for the same
 * version keep it. Other tests cover links, images, tables and line endings.
 */
#include "history/NoteText.h"

#include "ViewFixture.h"
#include "history/ChangeMarks.h"
#include "history/NoteChanges.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace quillby {
namespace {

using namespace test;

// Takes the addresses that the desktop is asked to open.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler by the slot's name, which is why the class needs Q_OBJECT and a slot
    // called open. The registration holds for the whole process, so the destructor withdraws it
    // for the tests that follow.
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

QString lines(int count, int changedLine = -1, const QString& change = QString()) {
    QStringList text;
    // Lines count from 0: lines(5, 4, " and more") changes the last of five. The default of -1
    // matches no line.
    for (int i = 0; i < count; ++i)
        text << QStringLiteral("Line number %1 of the note").arg(i) + (i == changedLine ? change : QString());
    return text.join(u'\n');
}

class NoteTextTest : public testing::Test {
protected:
    void SetUp() override { showActive(view, {600, 400}); }

    // The distance from the top of the visible area to the top of the first change.
    int firstChangeOffset() const {
        const auto range = firstChangedRange(*view.document());
        if (!range)
            return -1;
        QTextCursor cursor(view.document());
        cursor.setPosition(range->first);
        // cursorRect is measured from the visible area, so the result changes with scrolling and
        // is negative for a change above the top.
        return view.cursorRect(cursor).top();
    }

    int scrolled() const { return view.verticalScrollBar()->value(); }

    // Without an earlier text the version is shown unmarked. Settling lets work that waits in the
    // event queue finish before a test reads the view.
    void show(int64_t version, const QString& text, const std::optional<QString>& before = std::nullopt) {
        view.updateText(
            {.version = version, .text = text, .before = before, .attachments = {}, .marked = {}});
        settle();
    }

    NoteText view;
};

TEST_F(NoteTextTest, ALinkThatNothingOpensIsShownWithACopyButton) {
    std::vector<QUrl> asked;
    for (const bool opens : {true, false}) {
        // Stands in for the desktop: it records the address and reports whether opening it worked,
        // which decides if the message box appears.
        view.openUrl = [&](const QUrl& url) {
            asked.push_back(url);
            return opens;
        };
        Q_EMIT view.anchorClicked(QUrl(QStringLiteral("https://example.com/a?b=1")));
        settle();
        // The box is looked up by object name among the window's children, and must exist only in
        // the round where opening failed.
        QMessageBox* box = view.window()->findChild<QMessageBox*>(QStringLiteral("unopenedAddress"));
        EXPECT_EQ(box != nullptr, !opens);
        if (!box)
            continue;
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->informativeText().endsWith("https://example.com/a?b=1"));
        QAbstractButton* copy = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Copy"))
                copy = button;
        ASSERT_NE(copy, nullptr);
        copy->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.com/a?b=1"));
        settle();
    }
    // One request for each round; the address below must leave the count as it is.
    EXPECT_EQ(asked.size(), 2u);
    // An address without a scheme is never handed on.
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("notes/x")));
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(NoteTextTest, MarksWhatTheVersionAddedAndRemoved) {
    show(1, QStringLiteral("Keep this\nNew words here"), QStringLiteral("Keep this\nOld words here"));
    const QString shown = view.document()->toPlainText();
    for (const char16_t mark : changeMarkCharacters)
        EXPECT_FALSE(shown.contains(QChar(mark)));
    EXPECT_TRUE(shown.contains(QStringLiteral("New")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Old")));
    const auto range = firstChangedRange(*view.document());
    ASSERT_TRUE(range.has_value());
    QTextCursor cursor(view.document());
    cursor.setPosition(range->second);
    // "Keep this" fills positions 0 to 8 of the first line, so a change that starts beyond 8
    // leaves the unchanged line unmarked.
    EXPECT_GT(range->first, shown.indexOf(QStringLiteral("Keep this")) + 8);
    cursor.setPosition(shown.indexOf(QStringLiteral("New")) + 1);
    EXPECT_EQ(cursor.charFormat().background().color(), Palette::addedFill.current());
    cursor.setPosition(shown.indexOf(QStringLiteral("Old")) + 1);
    // Removed words stay in the document, and the fill and the strike tell them from added ones.
    EXPECT_EQ(cursor.charFormat().background().color(), Palette::removedFill.current());
    EXPECT_TRUE(cursor.charFormat().fontStrikeOut());

    // Without an earlier text nothing is marked.
    show(2, QStringLiteral("Keep this\nNew words here"));
    EXPECT_FALSE(firstChangedRange(*view.document()).has_value());
    EXPECT_EQ(view.palette().color(QPalette::Base), Palette::background.current());
}

TEST_F(NoteTextTest, ANewVersionStartsAtTheTopAndScrollsToItsFirstChange) {
    const QString added = QStringLiteral(" and more");
    const struct {
        const char* what;
        QString text;
        std::optional<QString> before;
        int scrolledTo; // -1: 90 pixels above the change; -2: as far as the text goes
    } cases[] = {
        {"no marks", lines(120, 80, added), std::nullopt, 0},
        {"change in the first screenful", lines(120, 3, added), lines(120), 0},
        {"change far below", lines(120, 60, added), lines(120), -1},
        {"change in the last screenful", lines(120, 118, added), lines(120), -2},
        {"shorter than the view", lines(5, 4, added), lines(5), 0},
        {"nothing changed", lines(120), lines(120), 0},
    };
    int64_t version = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the view away from the top first, so that a 0 afterwards is the work of the new
        // version. The scroll bar limits the value to its range, so this does little after a short
        // text.
        view.verticalScrollBar()->setValue(300);
        show(++version, c.text, c.before);
        switch (c.scrolledTo) {
        case -1:
            EXPECT_GT(scrolled(), 0);
            // The change comes to rest exactly 90 pixels below the top, which leaves some of the
            // text before it in sight.
            EXPECT_EQ(firstChangeOffset(), 90);
            break;
        case -2:
            EXPECT_GT(scrolled(), 0);
            // Too little text follows the change to bring it up to 90, so the view stops at its
            // end and the change stays lower.
            EXPECT_EQ(scrolled(), view.verticalScrollBar()->maximum());
            EXPECT_GT(firstChangeOffset(), 90);
            break;
        default:
            EXPECT_EQ(scrolled(), c.scrolledTo);
        }
    }
}

TEST_F(NoteTextTest, InALongNoteAFarChangeIsBroughtNinetyPixelsBelowTheTop) {
    const struct {
        const char* what;
        QString text;
        QString before;
    } cases[] = {
        {"a change in a late table row", harvestNote(QStringLiteral("Peas")),
         harvestNote(QStringLiteral("Beans"))},
        {"a change late in 2,000 lines", lines(2000, 1900, QStringLiteral(" more")), lines(2000)},
    };
    int64_t version = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(++version, c.text, c.before);
        // Qt lays out long documents in stages, and the place of a far change is known only when
        // the layout has reached it. A position worked out too early would miss the 90.
        EXPECT_EQ(firstChangeOffset(), 90);
        // Nothing later takes the position back.
        const int position = scrolled();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(scrolled(), position);
    }
}

TEST_F(NoteTextTest, InALongNoteNewMarksAndANewAppearanceKeepTheScrollPosition) {
    const QString text = harvestNote(QStringLiteral("Peas"));
    const QString before = harvestNote(QStringLiteral("Beans"));
    // Creating an Appearing switches the appearance and destroying it switches back. Held in an
    // optional, it can last from one case to the next.
    std::optional<Appearing> dark;
    // The cases build on each other: hiding needs the changes shown before it, and the light case
    // ends the dark one.
    const struct {
        const char* what;
        int position; // -1: the end
        std::function<void()> change;
    } cases[] = {
        {"changes shown", -1, [&] { show(1, text, before); }},
        {"changes hidden", 3000, [&] { show(1, text); }},
        {"a dark appearance at the end", -1, [&] { dark.emplace(Appearance::dark); }},
        {"a light appearance at the end", -1, [&] { dark.reset(); }},
    };
    show(1, text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 20; ++i) // until the scroll range has caught up with the layout
            QCoreApplication::processEvents();
        // The end is read only now, since the maximum keeps growing while a long document is still
        // being laid out.
        const int position = c.position < 0 ? view.verticalScrollBar()->maximum() : c.position;
        view.verticalScrollBar()->setValue(position);
        // Fails if the text is too short for the position, which would make the check after the
        // change meaningless.
        ASSERT_EQ(scrolled(), position);
        const int renders = view.renders();
        c.change();
        settle();
        // Exactly one more render: none would leave the old look, and a second would be wasted
        // work on a long note.
        EXPECT_EQ(view.renders(), renders + 1);
        EXPECT_EQ(scrolled(), position);
    }
}

TEST_F(NoteTextTest, AnImageIsNeverWiderThanTheText) {
    QTemporaryDir folder;
    ASSERT_TRUE(QImage(460, 300, QImage::Format_RGB32).save(folder.filePath("wide.png")));
    const std::vector<SavedAttachment> attachments{
        {"f1", "wide.png", 1, folder.filePath("wide.png"), {}, {}}};
    const QString text = QStringLiteral("Before\n![](wide.png)\nAfter");
    // An image counts as one character in the text, so the left edge of a cursor placed after it
    // is the image's right edge.
    const auto imageRight = [&] {
        const int at = view.document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
        QTextCursor cursor(view.document());
        cursor.setPosition(at + 1);
        return view.cursorRect(cursor).left();
    };
    // The scroll range may reach no further than the document's height less the visible height,
    // and is 0 if everything fits. A range kept from a taller image would leave empty space to
    // scroll into.
    const auto scrollsPastTheEnd = [&] {
        const int end = qRound(view.document()->documentLayout()->documentSize().height());
        return view.verticalScrollBar()->maximum() > qMax(0, end - view.viewport()->height());
    };
    const struct {
        int width;
        bool full; // shown at its own width
    } cases[] = {{700, true}, {500, false}, {300, false}};
    int64_t version = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view.resize(c.width, 400);
        view.updateText(
            {.version = ++version, .text = text, .before = {}, .attachments = attachments, .marked = {}});
        settle();
        if (c.full) {
            // The right edge lies 460 past the inset only when the image is shown at its own
            // width.
            EXPECT_EQ(imageRight(), int(NoteText::horizontalInset) + 460);
        }
        EXPECT_LE(imageRight(), view.viewport()->width() - NoteText::horizontalInset);
        EXPECT_FALSE(scrollsPastTheEnd());
    }
    // A narrower view takes the image down with it.
    view.resize(360, 400);
    // No updateText follows this resize, so the view has to fit the image to the new width by
    // itself.
    settle();
    EXPECT_LE(imageRight(), view.viewport()->width() - NoteText::horizontalInset);
    EXPECT_FALSE(scrollsPastTheEnd());
}

TEST_F(NoteTextTest, AMarkedTableRowKeepsItsCellsInLine) {
    // The change turns one row into two, the earlier and the newer, and both have to line up with
    // the unmarked row above them.
    show(1, QStringLiteral("| Bed | Crop |\n|---|---|\n| North | Peas |\n| South | Broad beans |"),
         QStringLiteral("| Bed | Crop |\n|---|---|\n| North | Peas |\n| South | Beans |"));
    const QString shown = view.document()->toPlainText();
    const auto left = [&](qsizetype at) {
        QTextCursor cursor(view.document());
        cursor.setPosition(int(at));
        return view.cursorRect(cursor).left();
    };
    const qsizetype north = shown.indexOf(QStringLiteral("North"));
    const qsizetype peas = shown.indexOf(QStringLiteral("Peas"));
    ASSERT_GE(north, 0);
    // The removed row and the added one.
    for (const qsizetype south :
         {shown.indexOf(QStringLiteral("South")), shown.lastIndexOf(QStringLiteral("South"))}) {
        ASSERT_GT(south, north);
        EXPECT_EQ(left(south), left(north));
    }
    // The search minds case, so "Beans" finds the removed cell and not the end of "Broad beans".
    for (const QString& crop : {QStringLiteral("Beans"), QStringLiteral("Broad beans")})
        EXPECT_EQ(left(shown.indexOf(crop)), left(peas)) << qPrintable(crop);
    EXPECT_FALSE(shown.contains(QStringLiteral(" \n"))) << qPrintable(shown);
}

TEST_F(NoteTextTest, MarkedLinesWithCarriageReturnsOrSeparatorsShowAsTheirUnmarkedLinesDo) {
    const struct {
        const char* what;
        QString before, text;
        QString shown;   // with the marks
        QString removed; // what the marks show of the earlier text
        int rules;
    } cases[] = {
        {"carriage returns", "Title\r\none two\r\nlast", "Title\r\none three\r\nadded line\r\nlast",
         "Title\none two three\nadded line\nlast\n", "two ", 0},
        {"separators", "Title\n***\nlast", "Title\n---\nlast\n---", "Title\n\nlast\n\n", "", 2},
    };
    int64_t version = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(++version, c.text, c.before);
        const QString marked = view.document()->toPlainText();
        EXPECT_EQ(marked, c.shown);
        // Each separator is a frame, so this counts the rules drawn: the one whose spelling
        // changed from *** to --- appears once, not as an old and a new one.
        EXPECT_EQ(view.document()->rootFrame()->childFrames().size(), c.rules);
        show(++version, c.text);
        // Taking the removed words out of the marked text must give the plain rendering: "one two
        // three" without "two " is "one three". The copy is needed because remove changes the
        // string it is called on.
        EXPECT_EQ(view.document()->toPlainText(), QString(marked).remove(c.removed));
    }
}

TEST_F(NoteTextTest, RendersAgainOnlyWhenTheVersionOrTheMarkingChanges) {
    const QString text = lines(120, 60, QStringLiteral(" more"));
    const QString before = lines(120);
    show(1, text, before);
    const int renders = view.renders();
    const int position = scrolled();
    // The checks below need a position other than 0, or keeping it could not be told from going
    // back to the top.
    ASSERT_GT(position, 0);

    // The page redraws with the same version and marking: nothing is touched, not even after a scroll.
    view.verticalScrollBar()->setValue(position + 50);
    show(1, text, before);
    // Moved 50 pixels by hand, the view must not jump back to the change when the same content is
    // passed again.
    EXPECT_EQ(view.renders(), renders);
    EXPECT_EQ(scrolled(), position + 50);

    // Marks off and on again: rendered each time, the scroll position kept.
    show(1, text);
    EXPECT_EQ(view.renders(), renders + 1);
    EXPECT_FALSE(firstChangedRange(*view.document()).has_value());
    EXPECT_EQ(scrolled(), position + 50);
    show(1, text, before);
    EXPECT_EQ(view.renders(), renders + 2);
    EXPECT_TRUE(view.coordinator().marked);
    EXPECT_EQ(scrolled(), position + 50);

    // The version of two picks ago is a new version again: rendered, from the top.
    show(2, lines(120));
    show(1, text);
    // Both calls render. Only the latest version counts as the current one, so returning to
    // version 1 is a change although it was shown before; without marks it starts at 0.
    EXPECT_EQ(view.renders(), renders + 4);
    EXPECT_EQ(scrolled(), 0);
}

TEST_F(NoteTextTest, FollowsTheAppearanceKeepingTheScrollPosition) {
    show(1, lines(120, 60, QStringLiteral(" more")), lines(120));
    const int renders = view.renders();
    const int position = scrolled();
    {
        // The view reacts while the object is being created, as the render count is read straight
        // after it without settling. Leaving the block restores the light appearance and causes
        // the second render.
        Appearing dark(Appearance::dark);
        EXPECT_EQ(view.renders(), renders + 1);
        EXPECT_EQ(scrolled(), position);
        EXPECT_EQ(view.palette().color(QPalette::Base), Palette::background.resolve(Appearance::dark));
        QTextCursor cursor(view.document());
        // Position 5 lies in the first line, which has no change, so the colour read is that of
        // ordinary text.
        cursor.setPosition(5);
        EXPECT_EQ(cursor.charFormat().foreground().color(), Palette::text.resolve(Appearance::dark));
    }
    EXPECT_EQ(view.renders(), renders + 2);
    EXPECT_EQ(view.palette().color(QPalette::Base), Palette::background.resolve(Appearance::light));
}

TEST_F(NoteTextTest, InsetsTheTextAndOpensLinksOnTheDesktop) {
    LinkCatcher catcher;
    show(1, QStringLiteral("See [the site](https://example.com/page) today"));
    QTextCursor cursor(view.document());
    cursor.setPosition(0);
    const QRect first = view.cursorRect(cursor);
    EXPECT_NEAR(first.left(), NoteText::horizontalInset, 2);
    EXPECT_NEAR(first.top(), NoteText::verticalInset, 2);

    const int link = view.document()->toPlainText().indexOf(QStringLiteral("site"));
    cursor.setPosition(link + 1);
    // A real click at the link's place on the screen, so the whole way from the mouse to the
    // desktop's handler is covered.
    click(*view.viewport(), view.cursorRect(cursor).center());
    settle();
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/page"))});
    // A link without a scheme is not handed to the desktop.
    Q_EMIT view.anchorClicked(QUrl(QStringLiteral("notes/other.md")));
    EXPECT_EQ(catcher.opened.size(), 1);
    // The view stays on the note.
    EXPECT_TRUE(view.document()->toPlainText().startsWith(QStringLiteral("See the site today")));
}

} // namespace
} // namespace quillby

#include "NoteTextTest.moc"
