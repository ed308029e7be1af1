/*
 * Drives a CloudModel through sign-in, subscription, page opening and account deletion against the
 * fixture's fakes, then compares the state it publishes with the requests the fake service
 * received. A test fills the stores and plans the service's answers first, then builds the model,
 * lets it read the pass, and runs actions to their end. Where the state in the middle of a request
 * matters, the action is started behind a gate and looked at before the gate is released. The
 * fakes are shared by all models of one test, so what one model leaves behind is there for the
 * next.
 */
#include "support/CloudModelFakes.h"
#include "support/LogCapture.h"

#include <stdexcept>

namespace quillby::test {
namespace {

using Step = CloudModel::Step;

// Spelled out here rather than taken from the program, so a changed wording fails the tests that
// compare with it.
const QString unreachableText =
    QStringLiteral("Quillby could not reach the cloud. Check your connection and try again.");

// Adds nothing to ModelFixture but a suite name. GoogleTest builds a new fixture for each test, so
// leftovers matter between the rows of a loop, not between tests.
struct AccountTest : ModelFixture {};

// An empty storedChoice means the key is absent, which is a different case from a stored value
// that cannot be read; both have to end in the empty choice.
struct Construction {
    const char* name;
    std::optional<CloudPass> pass;
    std::optional<QByteArray> storedChoice;
    Step step;
    CloudChoice choice;
};

TEST_F(AccountTest, ConstructionReadsThePassAndTheChoiceAndSendsNothing) {
    // Both lists are filled, so the trip through json() and back has to bring back each of them.
    const CloudChoice work{{QStringLiteral("work")}, {QStringLiteral("work/old")}};
    const std::vector<Construction> cases = {
        {"nothing stored", std::nullopt, std::nullopt, Step::signedOut(), {}},
        {"a pass and a choice", firstPass, work.json(), Step::signedIn(firstPass.email), work},
        {"a choice that is not JSON",
         firstPass,
         QByteArray("{sync: [work"),
         Step::signedIn(firstPass.email),
         {}},
        {"numbers in a list",
         std::nullopt,
         QByteArray(R"({"sync": [1, 2], "exclude": []})"),
         Step::signedOut(),
         {}},
    };
    for (const Construction& c : cases) {
        SCOPED_TRACE(c.name);
        passes->stored = c.pass;
        // A row without a stored choice needs the key to be absent, whatever an earlier row or a
        // new order of the rows left there.
        defaults->remove(QStringLiteral("cloudChoice"));
        if (c.storedChoice)
            defaults->setValue(QStringLiteral("cloudChoice"), *c.storedChoice);
        const CloudModel model(parts());
        readPass(model);
        EXPECT_EQ(model.step(), c.step);
        EXPECT_EQ(model.choice(), c.choice);
        EXPECT_FALSE(model.subscriptionKnown());
    }
    // Checked after the loop, so it covers the construction and the reading of the pass in all
    // four rows.
    EXPECT_TRUE(cloud->requests().isEmpty());
}

TEST_F(AccountTest, SendCodeTrimsTheAddressAndAnEmptyOneSendsNothing) {
    CloudModel model(parts());
    readPass(model);
    // The planted sentence tells the two calls apart: the blank address is ignored and leaves it
    // standing, while the accepted one clears it.
    model.setProblem(QStringLiteral("old"));
    await([&] { return model.sendCode(QStringLiteral(" \t \n")); });
    EXPECT_TRUE(cloud->requests().isEmpty());
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.problem(), QStringLiteral("old"));

    await([&] { return model.sendCode(QStringLiteral("  me@example.com \n")); });
    // The log holds arguments as well as names, so this shows the trimmed address, and also that
    // the blank attempt left no entry.
    EXPECT_EQ(cloud->log(), QStringList{QStringLiteral("sendCode me@example.com")});
    EXPECT_EQ(model.step(), Step::waitingForCode(QStringLiteral("me@example.com")));
    EXPECT_EQ(model.problem(), std::nullopt);
}

TEST_F(AccountTest, SignInCleansTheCodeKeepsThePassAndRefreshesInsideTheGuard) {
    // Gives the refresh after sign-in a tag to bring. Without one, tags() would stay empty and the
    // listener below would record nothing.
    source->set({QStringLiteral("work")}, {});
    CloudModel model(parts());
    readPass(model);
    await([&] { return model.signIn(QStringLiteral("123456")); });
    EXPECT_TRUE(cloud->requests().isEmpty()) << "signed out";

    await([&] { return model.sendCode(QStringLiteral("me@example.com")); });
    // Stays empty if no tags ever come, so the later comparison with true fails for a missing
    // refresh as well as for one that ran after the guard was dropped.
    std::optional<bool> busyWhenTagsCame;
    QObject::connect(&model, &CloudModel::changed, [&] {
        if (!busyWhenTagsCame && !model.tags().isEmpty())
            busyWhenTagsCame = model.busy();
    });
    // White space goes from inside the code too, not just from its ends: " 123 456\n\t" has to
    // reach the service as 123456.
    await([&] { return model.signIn(QStringLiteral(" 123 456\n\t")); });
    // The subscription is asked for with the new pass at once.
    EXPECT_EQ(cloud->log().mid(cloud->log().size() - 2),
              (QStringList{QStringLiteral("signIn me@example.com 123456 desk"),
                           QStringLiteral("fetchSubscription token-2")}));
    EXPECT_EQ(passes->stored, cloud->pass);
    // The e-mail as the service spelled it.
    EXPECT_EQ(model.step(), Step::signedIn(QStringLiteral("Me@Example.com")));
    EXPECT_EQ(busyWhenTagsCame, true);
    EXPECT_FALSE(model.busy());

    // Empties the record of the first sign-in, so that the check below sees just what the second
    // one sends.
    cloud->clear();
    await([&] { return model.signIn(QStringLiteral("123456")); });
    EXPECT_TRUE(cloud->requests().isEmpty()) << "signed in";
}

TEST_F(AccountTest, SignInAsksForTheSubscriptionAtOnceAndTellsWhileItIsOut) {
    // The service will answer that there is no subscription. That is a known state, unlike having
    // no answer yet, and the test tells the two apart by subscriptionKnown().
    cloud->subscription.reset();
    CloudModel model(parts());
    readPass(model);
    await([&] { return model.sendCode(QStringLiteral("me@example.com")); });
    const std::shared_ptr<Gate> gate = cloud->hold(QStringLiteral("fetchSubscription"));
    const Started signingIn = start([&] { return model.signIn(QStringLiteral("123456")); });
    // Once this request is out, the sign-in itself has been answered and the pass kept, so the
    // model must already show the signed-in step while the subscription is still open.
    runUntil([&] { return cloud->count(QStringLiteral("fetchSubscription")) == 1; });
    EXPECT_EQ(model.step(), Step::signedIn(QStringLiteral("Me@Example.com")));
    EXPECT_TRUE(model.checkingSubscription());
    EXPECT_FALSE(model.subscriptionKnown());
    gate->release();
    runUntil([&] { return signingIn.done(); });
    EXPECT_FALSE(model.checkingSubscription());
    EXPECT_TRUE(model.subscriptionKnown()) << "the plans can show";
    EXPECT_EQ(model.subscription(), std::nullopt);

    // A request that fails leaves nothing being checked.
    cloud->fail(QStringLiteral("fetchSubscription"), std::make_exception_ptr(CloudRefusal::unreachable()));
    await([&] { return model.refreshSubscription(); });
    EXPECT_FALSE(model.checkingSubscription());
}

TEST_F(AccountTest, APassTheStoreRefusesLeavesTheCodePage) {
    CloudModel model(parts());
    readPass(model);
    await([&] { return model.sendCode(QStringLiteral("me@example.com")); });
    passes->refuse = true;
    await([&] { return model.signIn(QStringLiteral("123456")); });
    EXPECT_EQ(model.step(), Step::waitingForCode(QStringLiteral("me@example.com")));
    EXPECT_EQ(model.problem(), CloudModel::keepText);
    EXPECT_EQ(passes->stored, std::nullopt);
}

// The flag picks how the store fails: true for one that gives no answer, false for one that
// refuses. Each has its own sentence.
struct UnkeptCase {
    const char* name;
    bool silent;
    QString problem;
};

// The first try spends the code and gets a pass that the store does not keep. The model has to
// hold on to that pass, so that the second try stores it without asking the service again.
TEST_F(AccountTest, APassTheStoreDidNotKeepIsStoredOnTheNextTryWithoutSpendingTheCodeAgain) {
    const std::vector<UnkeptCase> cases = {
        {"refused", false, CloudModel::keepText},
        {"no answer", true, CloudModel::keyringSilentKeepText},
    };
    for (const UnkeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count of sign-ins afresh; otherwise the second row would find two where it
        // expects one.
        cloud->clear();
        CloudModel model(parts());
        readPass(model);
        await([&] { return model.sendCode(QStringLiteral("me@example.com")); });
        passes->refuse = !c.silent;
        passes->silent = c.silent;
        await([&] { return model.signIn(QStringLiteral("123456")); });
        EXPECT_EQ(model.problem(), c.problem);
        EXPECT_EQ(model.step(), Step::waitingForCode(QStringLiteral("me@example.com")));

        passes->refuse = false;
        passes->silent = false;
        await([&] { return model.signIn(QStringLiteral("123456")); });
        EXPECT_EQ(cloud->count(QStringLiteral("signIn")), 1) << "the code was spent on the first try";
        EXPECT_EQ(passes->stored, cloud->pass);
        EXPECT_EQ(model.step(), Step::signedIn(cloud->pass.email));
        EXPECT_EQ(model.problem(), std::nullopt);
        // The next row needs a model that starts signed out, and a pass left in the store would
        // sign it in when it is read.
        passes->stored.reset();
    }
}

TEST_F(AccountTest, WhileAnActionIsOutTheOtherGuardedActionsSendNothing) {
    CloudModel model(parts());
    readPass(model);
    const auto gate = cloud->hold(QStringLiteral("sendCode"));
    const Started first = start([&] { return model.sendCode(QStringLiteral("me@example.com")); });
    runUntil([&] { return cloud->count(QStringLiteral("sendCode")) == 1; });
    EXPECT_TRUE(model.busy());
    // Set by hand because the held request has not moved the step yet. A sign-in with no code
    // awaited sends nothing anyway, so without this line its silence would prove nothing about the
    // guard.
    model.setStep(Step::waitingForCode(QStringLiteral("me@example.com")));
    await([&] { return model.sendCode(QStringLiteral("other@example.com")); });
    await([&] { return model.signIn(QStringLiteral("123456")); });
    await([&] { return model.subscribe(CloudPlan::monthly, QStringLiteral("t")); });
    await([&] { return model.manageSubscription(QStringLiteral("t")); });
    await([&] { return model.deleteCloudCopy(QStringLiteral("t")); });
    // The five later calls have all returned while the gate is still closed, so they were dropped
    // rather than queued behind the first.
    EXPECT_EQ(cloud->requests(), QStringList{QStringLiteral("sendCode")});
    gate->release();
    runUntil([&] { return first.done(); });
    EXPECT_FALSE(model.busy());
}

TEST_F(AccountTest, EachFailureShowsItsSentenceAfterClearingTheOldOne) {
    // Markup in a refusal's text has to come through as it is, neither stripped nor replaced by a
    // general sentence.
    const QString html = QStringLiteral("<html><body><h1>503 Service Unavailable</h1></body></html>");
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {std::make_exception_ptr(CloudRefusal::unreachable()), unreachableText},
        {std::make_exception_ptr(CloudRefusal::signInAgain()), CloudModel::signInAgainText},
        {std::make_exception_ptr(CloudRefusal::full()), QStringLiteral("Your cloud storage is full.")},
        {std::make_exception_ptr(CloudRefusal::said(html)), html},
        {std::make_exception_ptr(std::runtime_error("odd")),
         QStringLiteral("Something went wrong. Try again.")},
    };
    passes->stored = firstPass;
    CloudModel model(parts());
    readPass(model);
    for (const auto& [error, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        cloud->fail(QStringLiteral("manageSubscription"), error);
        // Collects each change of the problem, skipping repeats. The end state alone could not
        // show the clearing, since the sentence before the action and the one after it are the
        // same.
        QList<std::optional<QString>> problems;
        const auto connection = QObject::connect(&model, &CloudModel::changed, [&] {
            if (problems.isEmpty() || problems.last() != model.problem())
                problems.append(model.problem());
        });
        model.setProblem(text);
        // Setting the problem may already have been recorded by the listener, so the list is put
        // back to one known first entry. The action must then add exactly an empty value and the
        // sentence again.
        problems = {text};
        await([&] { return model.manageSubscription(firstPass.token); });
        // The listener holds a reference to this round's list, while the model lives on into the
        // next round; left connected, it would write to a list that is gone.
        QObject::disconnect(connection);
        EXPECT_EQ(problems, (QList<std::optional<QString>>{text, std::nullopt, text}));
    }
    // Unlike a sync run, an action that meets a refused pass only says so.
    EXPECT_EQ(passes->stored, firstPass);
    EXPECT_EQ(model.step(), Step::signedIn(firstPass.email));
    EXPECT_TRUE(opened.isEmpty());
}

struct PageCase {
    const char* name;
    QString base;
    QString page;
    bool opens;
};

TEST_F(AccountTest, OnlyASecurePageOrTheTestServiceOwnIsOpened) {
    const QString https = QStringLiteral("https://cloud.example.com");
    const QString loopback = QStringLiteral("http://127.0.0.1:8080");
    const std::vector<PageCase> cases = {
        {"https", https, QStringLiteral("https://pay.example.com/checkout?id=1"), true},
        {"loopback service, loopback page", loopback, QStringLiteral("http://127.0.0.1:8080/pay"), true},
        {"http page of a secure service", https, QStringLiteral("http://127.0.0.1:8080/pay"), false},
        {"http page elsewhere", loopback, QStringLiteral("http://pay.example.com/"), false},
        {"a file", https, QStringLiteral("file:///etc/passwd"), false},
        {"a script", https, QStringLiteral("javascript:alert(1)"), false},
        {"relative", https, QStringLiteral("/pay"), false},
        {"no address", https, QString(), false},
    };
    passes->stored = firstPass;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        cloud->page = QUrl(c.page);
        CloudModel model(parts(QUrl(c.base)));
        readPass(model);
        await([&] { return model.subscribe(CloudPlan::yearly, firstPass.token); });
        EXPECT_EQ(model.waitingToPay(), c.opens);
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{QUrl(c.page)} : QList<QUrl>{});
        EXPECT_EQ(model.problem(), c.opens ? std::nullopt : std::optional(CloudRefusal::unreadableText));
    }
    // The log runs on over all the rows, so its first entry belongs to the first one and shows the
    // pass's token and the plan that was asked for.
    EXPECT_EQ(cloud->log().first(), QStringLiteral("subscribe token-1 yearly"));
}

// The counterpart of subscribing: both open a page, but here there is no payment to wait for.
TEST_F(AccountTest, ManagingOpensThePageWithoutWaitingToPay) {
    passes->stored = firstPass;
    CloudModel model(parts());
    readPass(model);
    await([&] { return model.manageSubscription(firstPass.token); });
    EXPECT_EQ(opened, QList<QUrl>{cloud->page});
    EXPECT_FALSE(model.waitingToPay());
}

TEST_F(AccountTest, DeletingTheCloudCopyRefreshesTheSubscription) {
    passes->stored = firstPass;
    cloud->subscription.reset();
    CloudModel model(parts());
    readPass(model);
    await([&] { return model.deleteCloudCopy(firstPass.token); });
    EXPECT_EQ(cloud->log(), (QStringList{QStringLiteral("deleteCloudCopy token-1"),
                                         QStringLiteral("fetchSubscription token-1")}));
    // Holds although the service has no subscription to report: it is the answer that makes it
    // known, not a subscription being there.
    EXPECT_TRUE(model.subscriptionKnown());
}

// The result has three values: empty when nothing was learned, for want of a pass or because the
// request failed, and otherwise whether there is a subscription. Just the first and false are met
// here.
TEST_F(AccountTest, RefreshSubscriptionAnswersAndPublishesOnlyWhatTheServiceSaid) {
    CloudModel model(parts());
    readPass(model);
    // Starts as true so that a result never written cannot pass for the empty one expected below.
    std::optional<bool> answer = true;
    await([&]() -> QCoro::Task<> { answer = co_await model.refreshSubscription(); });
    EXPECT_EQ(answer, std::nullopt) << "no pass";
    EXPECT_TRUE(cloud->requests().isEmpty());

    // The first model has already read that there is no pass, so a second one is built after the
    // pass is stored.
    passes->stored = firstPass;
    CloudModel signedIn(parts());
    readPass(signedIn);
    cloud->fail(QStringLiteral("fetchSubscription"), std::make_exception_ptr(CloudRefusal::unreachable()));
    await([&]() -> QCoro::Task<> { answer = co_await signedIn.refreshSubscription(); });
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_FALSE(signedIn.subscriptionKnown());
    // A failed refresh stays quiet, unlike the actions that show a sentence when they fail.
    EXPECT_EQ(signedIn.problem(), std::nullopt);

    cloud->heal(QStringLiteral("fetchSubscription"));
    cloud->subscription.reset();
    await([&]() -> QCoro::Task<> { answer = co_await signedIn.refreshSubscription(); });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(signedIn.subscription(), std::nullopt);
    EXPECT_TRUE(signedIn.subscriptionKnown());
}

TEST_F(AccountTest, DeletingTheAccountWithoutAPassSendsNothing) {
    CloudModel model(parts());
    readPass(model);
    await([&] { return model.deleteAccount(); });
    EXPECT_TRUE(cloud->requests().isEmpty()) << "no pass";
}

TEST_F(AccountTest, DeletingTheAccountSignsOutAndClearsTheAccountsFigures) {
    const CloudChoice work{{QStringLiteral("work")}, {}};
    defaults->setValue(QStringLiteral("cloudChoice"), work.json());
    const std::unique_ptr<CloudModel> signedIn = signedInModel();
    CloudModel& model = *signedIn;
    source->set({QStringLiteral("work")}, {caughtNote(1, QStringLiteral("A"))});
    cloud->holding.notes = {{QStringLiteral("A"), QStringLiteral("mark-A"), {}}};
    await([&] { return model.sync(); });
    await([&] { return model.subscribe(CloudPlan::monthly, firstPass.token); });
    // The later checks that these are gone mean something only if they were there first, so the
    // test stops here if they are not.
    ASSERT_TRUE(model.storage());
    ASSERT_TRUE(model.waitingToPay());
    // Planted to show that deleting the account reports its failure as the sync problem and leaves
    // this one alone, both when it fails and when it succeeds.
    model.setProblem(QStringLiteral("kept"));

    cloud->fail(QStringLiteral("deleteAccount"), std::make_exception_ptr(CloudRefusal::unreachable()));
    await([&] { return model.deleteAccount(); });
    EXPECT_EQ(model.syncProblem(), unreachableText);
    EXPECT_EQ(model.problem(), QStringLiteral("kept"));
    // A deletion that failed must not sign out: the account still exists, and the pass is needed
    // to try again.
    EXPECT_EQ(passes->stored, firstPass);

    cloud->heal(QStringLiteral("deleteAccount"));
    await([&] { return model.deleteAccount(); });
    // Waited for separately, so the test does not depend on the store having forgotten the pass by
    // the time deleteAccount returns.
    runUntil([&] { return passes->forgets == 1; });
    EXPECT_EQ(passes->stored, std::nullopt);
    EXPECT_EQ(model.step(), Step::signedOut());
    EXPECT_EQ(model.syncProblem(), std::nullopt);
    EXPECT_EQ(model.storage(), std::nullopt);
    EXPECT_EQ(model.subscription(), std::nullopt);
    EXPECT_FALSE(model.subscriptionKnown());
    // The next account must not inherit a payment the last one was waiting for.
    EXPECT_FALSE(model.waitingToPay());
    // What does not belong to the account outlives it: the problem shown elsewhere, the choice of
    // tags and the notes already caught.
    EXPECT_EQ(model.problem(), QStringLiteral("kept"));
    EXPECT_EQ(model.choice(), work);
    EXPECT_EQ(model.caught().size(), 1u);
}

TEST_F(AccountTest, AModelDestroyedWhileItsRequestIsOutIsLeftAlone) {
    // For a living model the answer would lead on: to the next step, or to a kept pass and a refresh.
    for (const QString& held : {QStringLiteral("sendCode"), QStringLiteral("signIn")}) {
        SCOPED_TRACE(held.toStdString());
        auto model = std::make_unique<CloudModel>(parts());
        readPass(*model);
        // Signing in sends a request only when a code is awaited, so this case first needs a
        // complete sendCode, before the gate is set.
        if (held == QLatin1String("signIn"))
            await([&] { return model->sendCode(QStringLiteral("me@example.com")); });
        const auto gate = cloud->hold(held);
        const Started action = start([&] {
            return held == QLatin1String("signIn") ? model->signIn(QStringLiteral("123456"))
                                                   : model->sendCode(QStringLiteral("me@example.com"));
        });
        runUntil([&] { return cloud->count(held) == 1; });
        // Taken once the held request is out, so any difference afterwards comes from the action
        // going on without its model.
        const QStringList requests = cloud->requests();
        const int reads = source->reads();
        const LogCapture log;
        // The order is the point of the test: the model goes first, and only then does the answer
        // arrive and the waiting action resume. It has to finish without touching the model,
        // sending more, storing the pass or logging.
        model.reset();
        gate->release();
        runUntil([&] { return action.done(); });

        EXPECT_EQ(cloud->requests(), requests);
        EXPECT_EQ(source->reads(), reads);
        EXPECT_EQ(passes->stored, std::nullopt);
        EXPECT_EQ(log.lines(), QStringList());
        cloud->clear();
    }
}

} // namespace
} // namespace quillby::test
