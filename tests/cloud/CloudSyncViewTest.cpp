#include "cloud/CloudSyncView.h"

#include "cloud/CloudChoiceView.h"
#include "cloud/CloudLook.h"
#include "cloud/CloudTagList.h"
#include "support/CloudModelFakes.h"
#include "support/CloudModelTestPeer.h"
#include "support/ViewActions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quillby {
namespace {

using namespace test;

class CloudSyncViewTest : public ModelFixture {
protected:
    CloudSyncView& make(bool signedIn = false) {
        if (signedIn)
            passes->stored = firstPass;
        model = std::make_unique<CloudModel>(parts());
        readPass(*model);
        view = std::make_unique<CloudSyncView>(*model);
        showActive(*view, QSize(900, 700));
        runUntil([&] { return !model->busy(); });
        return *view;
    }

    void typeInto(QLineEdit& field, const QString& text) {
        field.setText(text);
        settle();
    }

    void pressReturn(QLineEdit& field) {
        press(field, Qt::Key_Return);
        settle();
    }

    // The texts of the visible labels of the page, top to bottom.
    QStringList visibleTexts(QWidget& page) const {
        QStringList texts;
        // isVisibleTo asks about visibility within the view, so labels on a page that is not the
        // current one are left out.
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()) && !label->text().isEmpty())
                texts.push_back(label->text());
        return texts;
    }

    // Members are destroyed in reverse order, so at the end of a test the view goes before the
    // model it was built on.
    std::unique_ptr<CloudModel> model;
    std::unique_ptr<CloudSyncView> view;
};

TEST_F(CloudSyncViewTest, AKeyringThatDoesNotAnswerIsStatedWithoutTheSignInPage) {
    passes->stored = firstPass;
    passes->silent = true;
    make();
    EXPECT_FALSE(view->emailField().isVisibleTo(view.get()));
    EXPECT_FALSE(view->codeField().isVisibleTo(view.get()));
    EXPECT_EQ(view->choicePage(), nullptr);
    EXPECT_TRUE(view->problemLine().isVisibleTo(view.get()));
    EXPECT_EQ(view->problemLine().text(), CloudModel::keyringSilentReadText);
    EXPECT_EQ(passes->stored, firstPass) << "nothing was forgotten";
}

TEST_F(CloudSyncViewTest, SendCodeWaitsForAnAddressAndReturnSendsIt) {
    make();
    // Each field is a direct child of its page, so its parent widget tells which page is current.
    EXPECT_EQ(view->page(), view->emailField().parentWidget());
    EXPECT_TRUE(visibleTexts(*view->page()).contains("Cloud sync"));
    EXPECT_TRUE(view->emailField().hasFocus());
    EXPECT_EQ(view->emailField().accessibleName(), CloudSyncView::emailPlaceholder);

    struct Case {
        QString typed;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{"", false}, {" \t ", false}, {" me@example.com ", true}}) {
        typeInto(view->emailField(), c.typed);
        EXPECT_EQ(view->sendCodeButton().isEnabled(), c.enabled) << c.typed.toStdString();
        EXPECT_EQ(view->sendCodeButton().opacity(), c.enabled ? 1.0 : 0.5);
    }
    // Return does not go through the button, so the rule that blank text is no address has to hold
    // here as well.
    typeInto(view->emailField(), "   ");
    pressReturn(view->emailField());
    EXPECT_EQ(cloud->count("sendCode"), 0);

    // The spaces around the address are dropped on the way: the line on the code page names it
    // without them.
    typeInto(view->emailField(), " me@example.com ");
    pressReturn(view->emailField());
    runUntil([&] { return model->step().kind == CloudModel::Step::Kind::waitingForCode; });
    settle();
    EXPECT_EQ(view->page(), view->codeField().parentWidget());
    EXPECT_EQ(view->codeSentLine().text(), "We sent a 6-digit code to me@example.com.");
    EXPECT_TRUE(view->codeField().text().isEmpty());
    EXPECT_TRUE(view->codeField().hasFocus());
}

TEST_F(CloudSyncViewTest, WhatCannotBeAnAddressIsRefusedWithItsReasonBeforeACodeIsAsked) {
    make();
    const std::pair<QString, QString> cases[] = {
        {"not an email", "An email address has one “@” in it."},
        {"me@home@example.com", "An email address has one “@” in it."},
        {"@example.com", "An email address has a name before its “@”."},
        {"me@localhost", "An email address has a dot after its “@”, as in name@example.com."},
        {"me @example.com", "An email address has no spaces in it."},
        {"me@example.com\tx", "An email address has no spaces in it."},
    };
    for (const auto& [typed, why] : cases) {
        SCOPED_TRACE(typed.toStdString());
        typeInto(view->emailField(), typed);
        EXPECT_TRUE(view->sendCodeButton().isEnabled());
        pressReturn(view->emailField());
        EXPECT_TRUE(view->problemLine().isVisibleTo(view.get()));
        EXPECT_EQ(view->problemLine().text(), why);
        EXPECT_EQ(model->step(), CloudModel::Step::signedOut());
    }
    EXPECT_EQ(cloud->count("sendCode"), 0);

    typeInto(view->emailField(), " me@example.com ");
    view->sendCodeButton().click();
    runUntil([&] { return model->step().kind == CloudModel::Step::Kind::waitingForCode; });
    EXPECT_EQ(model->problem(), std::nullopt);
}

TEST_F(CloudSyncViewTest, AfterSignInThePageSaysItChecksTheSubscriptionUntilThePlansCome) {
    cloud->subscription.reset();
    make();
    typeInto(view->emailField(), "me@example.com");
    pressReturn(view->emailField());
    runUntil([&] { return model->step().kind == CloudModel::Step::Kind::waitingForCode; });
    const std::shared_ptr<Gate> gate = cloud->hold("fetchSubscription");
    typeInto(view->codeField(), "123456");
    pressReturn(view->codeField());
    runUntil([&] { return cloud->count("fetchSubscription") == 1; });
    settle();
    CloudChoiceView* chooser = view->choicePage();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->checkingLine().isVisibleTo(view.get()));
    EXPECT_EQ(chooser->checkingLine().text(), "Checking your subscription…");
    EXPECT_FALSE(chooser->planBlock().isVisibleTo(view.get()));

    gate->release();
    runUntil([&] { return model->subscriptionKnown(); });
    settle();
    EXPECT_FALSE(chooser->checkingLine().isVisibleTo(view.get()));
    EXPECT_TRUE(chooser->planBlock().isVisibleTo(view.get()));
}

TEST_F(CloudSyncViewTest, SignedInByKeysTheKeysGoOnToTheChoosersFirstControl) {
    make();
    // A control before the page, as the window's places are, where the keys would otherwise fall.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new QPushButton(QStringLiteral("Activity"), &window));
    auto* page = new CloudSyncView(*model, &window);
    row->addWidget(page, 1);
    showActive(window, QSize(1100, 760));
    runUntil([&] { return !model->busy(); });
    page->emailField().setText(QStringLiteral("me@example.com"));
    QTest::keyClick(&page->emailField(), Qt::Key_Return);
    runUntil([&] { return model->step().kind == CloudModel::Step::Kind::waitingForCode && !model->busy(); });
    settle();
    ASSERT_TRUE(page->codeField().hasFocus());
    QTest::keyClicks(&page->codeField(), QStringLiteral("123456"));
    QTest::keyClick(&page->codeField(), Qt::Key_Return);
    runUntil([&] { return page->choicePage() != nullptr && !model->busy(); });
    settle();
    EXPECT_TRUE(page->choicePage()->tagList().searchField().hasFocus())
        << "the keys are on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

TEST_F(CloudSyncViewTest, EveryControlTheKeysReachShowsItsFocus) {
    for (const bool signedIn : {false, true}) {
        CloudSyncView& page = make(signedIn);
        if (!signedIn)
            typeInto(page.emailField(), "me@example.com");
        EXPECT_EQ(focusUnseen(page).join(", ").toStdString(), "") << signedIn;
        EXPECT_EQ(focusRingUnclear(page).join(", ").toStdString(), "") << signedIn;
    }
}

TEST_F(CloudSyncViewTest, AnAddressWithoutBreakPointsWrapsOnTheCodePageAndIsNeverCut) {
    make();
    view->resize(520, 500);
    const QString address = QString(150, u'x') + QStringLiteral("@example.com");
    typeInto(view->emailField(), address);
    pressReturn(view->emailField());
    runUntil([&] { return model->step().kind == CloudModel::Step::Kind::waitingForCode; });
    settle();
    const QLabel& line = view->codeSentLine();
    EXPECT_EQ(line.text(), QStringLiteral("We sent a 6-digit code to ") + address + u'.');
    EXPECT_LE(view->page()->width(), 460) << "the page keeps its greatest width";
    EXPECT_LE(line.width(), view->page()->width());
    EXPECT_GE(line.height(), line.heightForWidth(line.width())) << "every line shows";
    EXPECT_GE(line.heightForWidth(line.width()), 3 * line.fontMetrics().height()) << "the address wraps";
}

TEST_F(CloudSyncViewTest, TheCodeIsKeptByANewCodeAndEmptiedByAnotherAddress) {
    make();
    // Setting the step directly reaches the code page without a request, so the one sendCode
    // counted below comes from the link.
    model->setStep(CloudModel::Step::waitingForCode("me@example.com"));
    typeInto(view->emailField(), "me@example.com");
    settle();
    EXPECT_FALSE(view->signInButton().isEnabled());
    typeInto(view->codeField(), "12 34");
    EXPECT_TRUE(view->signInButton().isEnabled()) << "nothing is trimmed from the code here";
    // Unlike the address, a code of nothing but a space enables the button; just the empty field
    // keeps it disabled.
    typeInto(view->codeField(), " ");
    EXPECT_TRUE(view->signInButton().isEnabled());
    typeInto(view->codeField(), "1234");

    view->newCodeLink().click();
    // The count shows that the request went out, and the idle model that it has ended.
    runUntil([&] { return cloud->count("sendCode") == 1 && !model->busy(); });
    EXPECT_EQ(cloud->log().last(), "sendCode me@example.com");
    EXPECT_EQ(view->codeField().text(), "1234");

    // The problem is set so that going back to the email page has something to clear.
    model->setProblem(QStringLiteral("That code did not work."));
    view->otherEmailLink().click();
    settle();
    EXPECT_EQ(model->step(), CloudModel::Step::signedOut());
    EXPECT_EQ(view->page(), view->emailField().parentWidget());
    EXPECT_EQ(view->emailField().text(), "me@example.com");
    EXPECT_FALSE(view->problemLine().isVisible());
    EXPECT_TRUE(view->codeField().text().isEmpty());
}

TEST_F(CloudSyncViewTest, WhileBusyButtonsDimAndLinksKeepTheirOpacity) {
    make();
    model->setStep(CloudModel::Step::waitingForCode("me@example.com"));
    typeInto(view->codeField(), "123456");
    // The gate keeps signIn from answering, so the model stays busy for as long as the checks
    // below need.
    const std::shared_ptr<Gate> held = cloud->hold("signIn");
    pressReturn(view->codeField());
    runUntil([&] { return model->busy(); });
    settle();
    EXPECT_FALSE(view->signInButton().isEnabled());
    EXPECT_EQ(view->signInButton().opacity(), 0.5);
    for (CloudButton* link : {&view->newCodeLink(), &view->otherEmailLink()}) {
        EXPECT_FALSE(link->isEnabled());
        EXPECT_EQ(link->opacity(), 1.0);
    }
    pressReturn(view->codeField());
    EXPECT_EQ(cloud->count("signIn"), 1) << "Return while busy does nothing";
    held->release();
    runUntil([&] { return model->step().kind == CloudModel::Step::Kind::signedIn; });
    settle();
    ASSERT_NE(view->choicePage(), nullptr);
    EXPECT_EQ(view->page(), view->choicePage());
}

TEST_F(CloudSyncViewTest, ProblemsShowLiterallyUnderEveryPage) {
    // A QLabel left to detect the format itself would take this text for rich text and render it,
    // so the plain text format is checked along with the text.
    const QString markup = QStringLiteral("<b>x</b><img src=\"file:///etc/hosts\">");
    for (const bool signedIn : {false, true}) {
        make(signedIn);
        model->setProblem(markup);
        settle();
        EXPECT_TRUE(view->problemLine().isVisible()) << signedIn;
        EXPECT_EQ(view->problemLine().text(), markup);
        EXPECT_EQ(view->problemLine().textFormat(), Qt::PlainText);
        EXPECT_GT(view->problemLine().geometry().top(), view->page()->geometry().top());
    }
}

TEST_F(CloudSyncViewTest, AShowReadsBearThenAsksForTheSubscriptionWhileStillShown) {
    source->set({"work"}, {});
    make(true);
    runUntil([&] { return cloud->count("fetchSubscription") == 1; });
    EXPECT_EQ(model->tags(), QStringList{"work"});

    // Hidden before the reading ends: the subscription is not asked for.
    cloud->clear();
    // With the reading held open, the second view can be shown and hidden while it is still under
    // way.
    const std::shared_ptr<Gate> reads = source->holdReads();
    CloudSyncView second(*model);
    second.show();
    settle();
    second.hide();
    reads->release();
    runUntil([&] { return !model->busy(); });
    // A request that must not happen can't be waited for, so the loop gets twenty more rounds in
    // which a late one would show up in the count.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(cloud->count("fetchSubscription"), 0);
}

TEST_F(CloudSyncViewTest, ARefusedPassLeadsToTheEmailPageAndTheNextSignInGetsAFreshPage) {
    make(true);
    ASSERT_NE(view->choicePage(), nullptr);
    // A page-local flag of the chooser page, set by the person.
    CloudModelPeer::set(*model, {.caught = std::vector<CaughtNote>(7, caughtNote(1, "n"))});
    view->choicePage()->seeAllButton().click();
    ASSERT_TRUE(view->choicePage()->seeingAll());

    // The sync is started without waiting for its end; it runs into this refusal, which takes the
    // model back to signed out.
    cloud->fail("fetchSubscription", std::make_exception_ptr(CloudRefusal::signInAgain()));
    start([&] { return model->sync(); });
    runUntil([&] { return model->step() == CloudModel::Step::signedOut(); });
    settle();
    EXPECT_EQ(view->choicePage(), nullptr);
    EXPECT_EQ(view->page(), view->emailField().parentWidget());
    EXPECT_EQ(view->problemLine().text(), CloudModel::signInAgainText);

    // The old page had its flag set, so a cleared flag after this sign-in shows that a new page
    // was made.
    model->setStep(CloudModel::Step::signedIn("me@example.com"));
    settle();
    ASSERT_NE(view->choicePage(), nullptr);
    EXPECT_FALSE(view->choicePage()->seeingAll());
}

} // namespace
} // namespace quillby
