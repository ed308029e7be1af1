/*
 * Tests the page on which a person picks what syncs, pays, copies the connector address, and
 * deletes the cloud copy or the account. The fixture puts a CloudChoiceView on a CloudModel made
 * from fake parts. Tests set the model's state through a peer, let the page settle and read its
 * widgets, or they click and press keys and look at the calls the fake service recorded. Wording,
 * dates and numbers are compared literally, so the fixture fixes the locale and the time zone
 * first.
 */
#include "cloud/CloudChoiceView.h"

#include "cloud/CloudLook.h"
#include "cloud/CloudTagList.h"
#include "support/CloudModelFakes.h"
#include "support/CloudModelTestPeer.h"
#include "support/ViewActions.h"
#include "ui/LazyList.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace quillby {
namespace {

using namespace test;
using State = CloudModelPeer::State;

// Numbers and titles count from 1: notes(2) gives n1 and n2.
std::vector<CaughtNote> notes(int count) {
    std::vector<CaughtNote> made;
    for (int i = 0; i < count; ++i)
        made.push_back(caughtNote(i + 1, QStringLiteral("n%1").arg(i + 1)));
    return made;
}

// An active subscription that renews at paidUntil. With true as the third value the page says that
// it ends then, and the fourth is the time at which the cloud copy of an ended subscription is
// deleted.
CloudSubscription activeUntil(Seconds paidUntil) {
    return {true, paidUntil, false, std::nullopt};
}

class CloudChoiceViewTest : public ModelFixture {
protected:
    void SetUp() override {
        // The expected texts depend on this locale, as in "1,234 notes" and "March 5, 2026".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The date cases use 1772753400, which is 23:30 UTC on March 5, 2026, and 18:30 in New
        // York. One hour east of UTC it would already be March 6.
        qputenv("TZ", "America/New_York");
        // The pass is stored before the model is built and reads it, so the tests begin signed in.
        passes->stored = firstPass;
        model = std::make_unique<CloudModel>(parts());
        readPass(*model);
        page = std::make_unique<CloudChoiceView>(*model);
        showActive(*page, QSize(1000, 760));
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Fields left out of state keep what the model had, so a test can build up a situation in
    // steps. To clear one, it passes an empty optional.
    void show(const State& state) {
        CloudModelPeer::set(*model, state);
        settle();
    }

    // Goes by the widget and its parents up to the page, so the result does not depend on whether
    // the window itself is showing.
    bool shows(QWidget& widget) const { return widget.isVisibleTo(page.get()); }

    QPushButton& dialogButton(QMessageBox::ButtonRole role) const {
        for (QAbstractButton* button : page->dialog()->buttons())
            if (page->dialog()->buttonRole(button) == role)
                return *static_cast<QPushButton*>(button);
        // ADD_FAILURE marks the test as failed without leaving the function, which still has to
        // return a reference to some button.
        ADD_FAILURE() << "no such button";
        return *static_cast<QPushButton*>(page->dialog()->buttons().front());
    }

    std::unique_ptr<CloudModel> model;
    std::unique_ptr<CloudChoiceView> page;
};

TEST_F(CloudChoiceViewTest, ALongConnectorAddressIsShortenedInTheMiddleAndCopiedWhole) {
    // 240 letters make the address far wider than the page of 802 pixels.
    const QString host = QStringLiteral("https://cloud.example.com/") + QString(240, u'p');
    model = std::make_unique<CloudModel>(parts(QUrl(host)));
    readPass(*model);
    page = std::make_unique<CloudChoiceView>(*model);
    showActive(*page, QSize(802, 760));
    show({.subscription = activeUntil(1772753400)});
    ASSERT_TRUE(shows(page->connectBlock()));
    // The label must not pass the width of its text on to the layout, or the page could not stay
    // at 802.
    EXPECT_LE(page->minimumSizeHint().width(), 802);
    EXPECT_EQ(page->width(), 802) << "the page keeps its place";
    const QLabel& address = page->addressLine();
    EXPECT_EQ(address.text(), host + QStringLiteral("/mcp"));
    // The label is narrower than its text, while text() gives the address whole. So the shortening
    // happens in the drawing alone.
    EXPECT_LT(address.width(), address.fontMetrics().horizontalAdvance(address.text()));
    EXPECT_TRUE(page->connectBlock().rect().contains(address.geometry()));
    page->copyButton().click();
    EXPECT_EQ(QApplication::clipboard()->text(), host + QStringLiteral("/mcp"));
}

TEST_F(CloudChoiceViewTest, WithoutNotesTheTagTreeStandsAloneAndPlansWaitForTheAnswer) {
    EXPECT_EQ(page->headline().text(), "No notes sync yet");
    EXPECT_EQ(page->sendingLine().text(), "All your notes stay on this computer until you pick a tag.");
    EXPECT_FALSE(shows(page->noteList()));
    EXPECT_FALSE(shows(page->tooLargeLine()));
    EXPECT_EQ(page->tagList().width(), 400);
    for (QWidget* block :
         {&page->connectBlock(), &page->usageBlock(), &page->planBlock(), &page->endedBlock()})
        EXPECT_FALSE(shows(*block)) << "no answer about the subscription yet";

    // An empty subscription is an answer too: the service says there is none. That is what brings
    // up the plans, which stayed hidden while no answer had come.
    show({.subscription = std::optional<CloudSubscription>()});
    EXPECT_TRUE(shows(page->planBlock()));
    EXPECT_FALSE(shows(page->payingLine()));
    show({.waitingToPay = true});
    EXPECT_TRUE(shows(page->payingLine()));
}

TEST_F(CloudChoiceViewTest, SixNotesThenSeeAllThenAScrollingListThatFollows) {
    show({.caught = notes(6)});
    EXPECT_EQ(page->noteTitles().size(), 6);
    EXPECT_FALSE(shows(page->seeAllButton()));

    // Seven is one more than the six titles shown at first, so the button appears and carries the
    // total.
    show({.caught = notes(7)});
    EXPECT_EQ(page->noteTitles().size(), 6);
    ASSERT_TRUE(shows(page->seeAllButton()));
    EXPECT_EQ(page->seeAllButton().text(), "See all 7");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&page->seeAllButton())->text(QAccessible::Name),
              "See all 7");
    page->seeAllButton().click();
    settle();
    EXPECT_EQ(page->noteTitles().size(), 7);
    EXPECT_FALSE(shows(page->seeAllButton()));
    // Once opened, the list stays whole as the notes change: 12 are listed in full, and with 2 the
    // button stays away.
    show({.caught = notes(12)});
    EXPECT_EQ(page->noteTitles().size(), 12);
    const int rowHeight = page->noteRows().visualRect(page->noteRows().model()->index(0, 0)).height();
    EXPECT_GT(page->noteRows().height(), 8 * rowHeight) << "the scrolling list takes the column's height";
    show({.caught = notes(2)});
    EXPECT_EQ(page->noteTitles().size(), 2);
    EXPECT_FALSE(shows(page->seeAllButton()));
    EXPECT_EQ(page->headline().text(), "2 notes will sync to the cloud");
    EXPECT_EQ(page->sendingLine().text(), "All other notes stay on this computer.");
}

TEST_F(CloudChoiceViewTest, TitlesShowAsTheyAreOnOneLine) {
    std::vector<CaughtNote> caught = notes(4);
    // An empty title is replaced by "Untitled", but one of three spaces is kept. Markup must come
    // out letter for letter, and 10,000 letters must not make their row taller than the first.
    caught[0].title = "";
    caught[1].title = "   ";
    caught[2].title = "<b>x</b><img src=\"file:///etc/hosts\">";
    caught[3].title = QString(10000, u'w');
    // These 2 and the 1 below are added up to the 3 attachments in the line about size.
    caught[3].tooLarge = 2;
    caught[1].tooLarge = 1;
    show({.caught = caught});
    EXPECT_EQ(page->noteTitles(), (QStringList{"Untitled", "   ", "<b>x</b><img src=\"file:///etc/hosts\">",
                                               QString(10000, u'w')}));
    const int rowHeight = page->noteRows().visualRect(page->noteRows().model()->index(3, 0)).height();
    EXPECT_EQ(rowHeight, page->noteRows().visualRect(page->noteRows().model()->index(0, 0)).height());
    EXPECT_EQ(page->tooLargeLine().text(), "3 attachments are over 100 MB and stay on this computer.");
}

TEST_F(CloudChoiceViewTest, AnActiveSubscriptionShowsConnectUsageAndTheirLines) {
    const Seconds march5 = 1772753400;
    // None of three is done, so the first is on its way: "Sending 1 of 3". A use of 7 GB is shown
    // as "5 GB of 5 GB", held to the limit. The 2 waiting are the attachments named in the storage
    // line.
    show({.caught = notes(1234),
          .sending = CloudModel::Sending{0, 3},
          .syncProblem = std::optional<QString>(QStringLiteral("<b>x</b>")),
          .storage = CloudModel::Storage{7'000'000'000, 5'000'000'000},
          .waiting = 2,
          .subscription = activeUntil(march5)});
    EXPECT_EQ(page->headline().text(), "1,234 notes sync to the cloud");
    EXPECT_EQ(page->sendingLine().text(), "Sending 1 of 3");
    EXPECT_EQ(page->syncProblemLine().text(), "<b>x</b>");
    EXPECT_EQ(page->syncProblemLine().textFormat(), Qt::PlainText);
    EXPECT_EQ(page->storageLine().text(),
              "Your 5 GB of cloud storage is full. 2 attachments stay on this computer.");
    EXPECT_TRUE(shows(page->connectBlock()));
    EXPECT_TRUE(shows(page->usageBlock()));
    EXPECT_FALSE(shows(page->planBlock()));
    EXPECT_EQ(page->renewalLine().text(), "Your subscription renews on March 5, 2026.");
    EXPECT_EQ(page->usageLine().text(), "5 GB of 5 GB used.");
    EXPECT_EQ(page->addressLine().text(), "https://cloud.example.com/mcp");
    EXPECT_TRUE(page->addressLine().textInteractionFlags() & Qt::TextSelectableByMouse);

    show({.storage = std::optional<CloudModel::Storage>(),
          .subscription = CloudSubscription{true, march5, true, {}}});
    EXPECT_FALSE(shows(page->usageLine()));
    EXPECT_FALSE(shows(page->storageLine()));
    EXPECT_EQ(page->renewalLine().text(), "Your subscription ends on March 5, 2026.");
}

TEST_F(CloudChoiceViewTest, TwoCopiesLeaveTheAddressAloneOnTheClipboard) {
    show({.subscription = activeUntil(0)});
    // Puts other text on the clipboard, so that the address found there later must come from the
    // clicks.
    QApplication::clipboard()->setText("something else");
    EXPECT_EQ(page->copyButton().text(), "Copy");
    EXPECT_EQ(page->copyButton().accessibleName(), "Copy the address");
    page->copyButton().click();
    page->copyButton().click();
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), "https://cloud.example.com/mcp");
    EXPECT_EQ(page->copyButton().text(), "Copied");
    EXPECT_EQ(page->copyButton().accessibleName(), "Address copied");
    EXPECT_TRUE(page->copied());
}

TEST_F(CloudChoiceViewTest, PlanButtonsNeedThePassAndRestWhileBusy) {
    show({.subscription = std::optional<CloudSubscription>()});
    ASSERT_EQ(page->planButtons().size(), 4u);
    // The subscription stays as set above, so the plans are still there to be rested. Managing and
    // deleting remain enabled meanwhile.
    show({.busy = true});
    for (CloudButton* plan : page->planButtons()) {
        EXPECT_FALSE(plan->isEnabled());
        EXPECT_EQ(plan->opacity(), 0.5);
    }
    EXPECT_TRUE(page->manageButton().isEnabled());
    EXPECT_TRUE(page->deleteNowButton().isEnabled());
    show({.busy = false});

    // The buttons can still be clicked without a pass, but no request goes out and no problem is
    // raised.
    show({.pass = std::optional<CloudPass>()});
    page->planButtons()[0]->click();
    page->manageButton().click();
    settle();
    EXPECT_EQ(cloud->count("subscribe") + cloud->count("manageSubscription"), 0);
    EXPECT_FALSE(model->problem());

    show({.pass = firstPass});
    page->planButtons()[1]->click();
    runUntil([&] { return cloud->count("subscribe") == 1 && !model->busy(); });
    EXPECT_TRUE(cloud->log().contains("subscribe token-1 yearly")) << cloud->log().join(", ").toStdString();
}

TEST_F(CloudChoiceViewTest, APlanChosenByKeysKeepsTheKeysOnItsBlockThenOnCopy) {
    show({.subscription = std::optional<CloudSubscription>()});
    CloudButton& monthly = *page->planButtons()[0];
    // The focus starts on the plan that is pressed. Plans are disabled while the request runs, and
    // a disabled widget cannot keep the focus, so the page has to send it somewhere harmless.
    monthly.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&monthly, Qt::Key_Space);
    runUntil([&] { return cloud->count("subscribe") == 1 && !model->busy(); });
    settle();
    EXPECT_FALSE(page->deleteAccountButton().hasFocus()) << "never on a destructive control";
    EXPECT_TRUE(page->termsLine().hasFocus());
    EXPECT_EQ(page->termsLine().selectedText(), "Terms") << "on its first link, drawn marked";

    show({.subscription = activeUntil(1772753400)});
    EXPECT_TRUE(page->copyButton().hasFocus()) << "paid, the keys go on to copying the address";
}

TEST_F(CloudChoiceViewTest, TabFromTheLastPlanGoesStraightToTheFirstTermsLink) {
    show({.subscription = std::optional<CloudSubscription>()});
    CloudButton& yearly = *page->planButtons()[1];
    yearly.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&yearly, Qt::Key_Tab);
    settle();
    // Both links are in this one label, so Tab has to step from link to link inside it before it
    // moves on to the next widget.
    QLabel& terms = page->termsLine();
    ASSERT_TRUE(terms.hasFocus());
    EXPECT_EQ(terms.selectedText(), "Terms") << "no stop on the line with no link marked";
    QTest::keyClick(&terms, Qt::Key_Tab);
    EXPECT_EQ(terms.selectedText(), "Privacy policy");
    QTest::keyClick(&terms, Qt::Key_Tab);
    EXPECT_FALSE(terms.hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(terms.hasFocus());
    EXPECT_EQ(terms.selectedText(), "Privacy policy") << "Shift-Tab comes back in at the last link";
    // The first press goes back from "Privacy policy" to "Terms", and the second leaves the label
    // for the plan.
    QTest::keyClick(&terms, Qt::Key_Backtab);
    QTest::keyClick(&terms, Qt::Key_Backtab);
    EXPECT_TRUE(yearly.hasFocus());
}

TEST_F(CloudChoiceViewTest, APageToPayThatNothingOpensShowsItsAddressToCopy) {
    const auto box = [&] {
        return page->window()->findChild<QMessageBox*>(QStringLiteral("unopenedAddress"));
    };
    for (const bool opens : {true, false}) {
        // Decides whether opening a page succeeds. The attempt is recorded in opened either way.
        pagesOpen = opens;
        show({.subscription = std::optional<CloudSubscription>()});
        page->planButtons()[0]->click();
        runUntil([&] { return !opened.isEmpty() && !model->busy(); });
        settle();
        ASSERT_EQ(opened, QList<QUrl>{cloud->page});
        // Emptied so that the wait in the second round cannot be met by the page from the first.
        opened.clear();
        EXPECT_EQ(box() != nullptr, !opens);
    }
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isVisible());
    EXPECT_TRUE(box()->informativeText().endsWith(cloud->page.toString()));
}

TEST_F(CloudChoiceViewTest, TheCloudCopyDialogDeletesOnlyWhenAskedAndEitherWayCloses) {
    const Seconds march5 = 1772753400;
    // An inactive subscription with a deletion time brings up the block about the ended one, with
    // that time as a date.
    show({.subscription = CloudSubscription{false, 0, false, march5}});
    ASSERT_TRUE(shows(page->endedBlock()));
    EXPECT_EQ(page->endedLine().text(),
              "Your notes are still in Bear. AIs can't reach them now. Quillby deletes its "
              "cloud copy on March 5, 2026.");
    // Refusing comes first because the recorded calls add up: 0 after it, 1 after the deletion.
    for (const QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::DestructiveRole}) {
        page->deleteNowButton().click();
        settle();
        ASSERT_NE(page->dialog(), nullptr);
        EXPECT_TRUE(page->deleting());
        EXPECT_EQ(page->dialog()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(page->dialog()->text(), "Delete your cloud copy now?");
        EXPECT_EQ(page->dialog()->informativeText(),
                  "Your notes stay in Bear. AIs lose them for good until you subscribe again.");
        dialogButton(role).click();
        settle();
        EXPECT_FALSE(page->deleting());
        EXPECT_EQ(cloud->count("deleteCloudCopy"), role == QMessageBox::DestructiveRole ? 1 : 0);
    }
}

TEST_F(CloudChoiceViewTest, TheAccountDialogWarnsByTheSubscription) {
    for (const bool active : {true, false}) {
        // The warning depends on the active flag: an active subscription is lost with the account,
        // so the text has to say that there is no refund.
        show({.subscription = CloudSubscription{active, 0, false, std::nullopt}});
        page->deleteAccountButton().click();
        settle();
        ASSERT_NE(page->dialog(), nullptr);
        EXPECT_TRUE(page->deletingAccount());
        EXPECT_EQ(page->dialog()->text(), "Delete your Quillby account?");
        EXPECT_TRUE(page->dialog()->informativeText().startsWith(
            active ? "This stops your subscription with no refund" : "This deletes your cloud copy"));
        dialogButton(QMessageBox::RejectRole).click();
        settle();
        EXPECT_FALSE(page->deletingAccount());
    }
    // Two dialogs have been refused by now without a request. The deletion comes last, so the
    // count of 1 below is its own.
    EXPECT_EQ(cloud->count("deleteAccount"), 0);
    page->deleteAccountButton().click();
    settle();
    dialogButton(QMessageBox::DestructiveRole).click();
    runUntil([&] { return cloud->count("deleteAccount") == 1 && !model->busy(); });
}

} // namespace
} // namespace quillby
