/*
 * Runs KeychainPass against a real Secret Service on the session bus, which a wrapper script
 * starts and describes through environment variables. Most tests need the unlocked keyring and one
 * the locked keyring; they skip themselves otherwise, so covering all takes a run of each kind.
 * The keyring is shared by the whole run, and tests stay apart by using a fresh service name each.
 * Two helpers disturb the store itself: StoppedStore halts its process, and KeyringLock locks and
 * unlocks its collection over D-Bus. Both must leave it working for the tests that follow.
 */
#include "cloud/KeychainPass.h"

#include "cloud/CloudModel.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "support/CloudModelFakes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QUuid>
#include <gtest/gtest.h>
#include <signal.h>

namespace quillby {

// Lets the tests store bytes that are no pass, which `keep` cannot do, and read the count of jobs.
// That count is static, shared by all keepers, so only a difference between two readings means
// something.
class KeychainPassPeer {
public:
    static void keepData(KeychainPass& passes, const QByteArray& data) { passes.keepData(data); }
    static uint64_t jobsStarted() { return KeychainPass::jobsStarted(); }
};

} // namespace quillby

using namespace quillby;

namespace {

// The Secret Service that the wrapper started for this run: "unlocked", "locked", or none.
QByteArray keyring() {
    return qgetenv("QUILLBY_TEST_KEYRING");
}

// Each test keeps its item under a service name of its own.
QString freshService() {
    // The random part keeps an item left behind by a failed run from being read by a later one.
    return standardService() + QStringLiteral(".test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A file under the home folder (the wrapper's temporary one) that holds the text in the clear.
std::optional<QString> fileHolding(const QByteArray& text) {
    // Hidden is needed because keyrings usually lie under folders whose names begin with a dot.
    // The search compares raw bytes, so it finds a text only where it is written as it is.
    QDirIterator files(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return file.fileName();
    }
    return std::nullopt;
}

class Keychain : public testing::Test {
protected:
    // A skip in SetUp also keeps the body of the test from running.
    void SetUp() override {
        if (keyring() != "unlocked")
            GTEST_SKIP() << "needs the unlocked keyring of tests/cloud/with-keyring.sh";
    }
    // GoogleTest builds the fixture anew for each test, so each gets its own name.
    KeychainPass passes{freshService()};
};

// A plain TEST and not the fixture, so it runs with no keyring too.
TEST(KeychainService, IsTheBundleIdentifierWithCloud) {
    EXPECT_EQ(standardService(), "com.quorvath.quillkit.cloud");
    EXPECT_EQ(KeychainPass().service, "com.quorvath.quillkit.cloud");
}

TEST_F(Keychain, KeepingTwiceReadsTheSecond) {
    // With no item a read answers none and does not throw; CouldNotKeepPass is for a store that
    // cannot tell.
    EXPECT_EQ(passes.read(), std::nullopt);
    passes.keep({"token-1", "ada@example.com"});
    passes.keep({"token-2", "ada@other.example"});
    EXPECT_EQ(passes.read(), (CloudPass{"token-2", "ada@other.example"}));
    EXPECT_EQ(fileHolding("token-2"), std::nullopt);
    // Another keeper of the same name sees the same item; another name does not.
    EXPECT_EQ(KeychainPass(passes.service).read(), (CloudPass{"token-2", "ada@other.example"}));
    EXPECT_EQ(KeychainPass(freshService()).read(), std::nullopt);

    passes.forget();
    EXPECT_EQ(passes.read(), std::nullopt);
}

TEST_F(Keychain, TheSettingNamesWhereTheProgramKeepsItsPass) {
    const CloudPass pass{"token", "ada@example.com"};
    CloudModel::Parts::standard().passes->keep(pass);
    EXPECT_EQ(KeychainPass().read(), pass);
    // Clears the standard item, so that the last check of this test can show that the second pass
    // did not land there as well.
    KeychainPass().forget();

    userDefaults()->setValue(QStringLiteral("cloudKeychainService"), passes.service);
    CloudModel::Parts::standard().passes->keep(pass);
    // Removed before the checks, since a failed ASSERT or a later test must not find the setting
    // still in place.
    userDefaults()->remove(QStringLiteral("cloudKeychainService"));
    EXPECT_EQ(passes.read(), pass);
    EXPECT_EQ(KeychainPass().read(), std::nullopt);
}

TEST_F(Keychain, ForgettingWithoutAnItemSucceeds) {
    EXPECT_NO_THROW(passes.forget());
    EXPECT_NO_THROW(passes.forget());
}

TEST_F(Keychain, AnItemThatIsNoPassReadsAsNone) {
    const QByteArray items[] = {R"({"token":"t"})", "not json", R"({"token":"t","email":5})",
                                R"({"token":"","email":"e"})", R"(["t","e"])"};
    for (const QByteArray& item : items) {
        // Each round overwrites the same item, so a wrong body that was taken would show at once
        // and not hide behind an earlier one.
        KeychainPassPeer::keepData(passes, item);
        EXPECT_EQ(passes.read(), std::nullopt) << item.toStdString();
    }
    // Neither the order of the keys nor an unknown one such as "device" makes a pass unreadable.
    KeychainPassPeer::keepData(passes, R"({"email":"e","token":"t","device":"Mac"})");
    EXPECT_EQ(passes.read(), (CloudPass{"t", "e"}));
}

TEST_F(Keychain, WorksFromAnyThread) {
    // Both directions are tried: kept on the queue and read here, then read on the queue. sync
    // waits for each job, so the calls never overlap.
    SerialQueue other(QStringLiteral("keychain test caller"));
    other.sync([&] { passes.keep({"from-a-queue", "e@x"}); });
    EXPECT_EQ(passes.read(), (CloudPass{"from-a-queue", "e@x"}));
    EXPECT_EQ(other.sync([&] { return passes.read(); }), (CloudPass{"from-a-queue", "e@x"}));
    passes.forget();
}

// Stops the test's own secret store while it lives, as a store that hangs.
class StoppedStore {
public:
    // A stopped process keeps its name on the bus, so calls to it stay unanswered instead of
    // failing at once. An unset variable gives 0, and kill with 0 would stop this test's own
    // process group, hence the check.
    StoppedStore() : pid(qEnvironmentVariableIntValue("QUILLBY_TEST_KEYRING_PID")) {
        if (pid > 0)
            ::kill(pid, SIGSTOP);
    }
    // In the destructor, so that the store runs again even when an ASSERT leaves the test early.
    ~StoppedStore() {
        if (pid > 0)
            ::kill(pid, SIGCONT);
    }
    const pid_t pid;
};

TEST_F(Keychain, AStoreThatDoesNotAnswerSaysSoWithinThePatience) {
    passes.keep({"kept", "e@x"});
    const KeychainPass patient(passes.service, std::chrono::milliseconds(300));
    // The order matters for the end of the test: read, then keep, then forget.
    const std::vector<std::pair<const char*, std::function<void(KeychainPass&)>>> calls = {
        {"read", [](KeychainPass& keeper) { keeper.read(); }},
        {"keep",
         [](KeychainPass& keeper) {
             keeper.keep({"other", "e@x"});
         }},
        {"forget", [](KeychainPass& keeper) { keeper.forget(); }},
    };
    {
        const StoppedStore stopped;
        // Without a process id nothing was stopped, and the calls would simply succeed.
        ASSERT_GT(stopped.pid, 0);
        for (const auto& [name, call] : calls) {
            // A copy for each call, because `patient` is const and the calls take a keeper they
            // may change.
            KeychainPass keeper = patient;
            QElapsedTimer clock;
            clock.start();
            try {
                call(keeper);
                ADD_FAILURE() << name << " answered";
            } catch (const CouldNotKeepPass& failure) {
                // `answered` tells a silent store from one that refused.
                EXPECT_FALSE(failure.answered) << name;
            }
            // Ten times the patience of 300 ms: room for a busy machine, yet short enough to show
            // a call that ignores its patience.
            EXPECT_LT(clock.elapsed(), 3000) << name;
        }
    }
    // Once the store answers again, the jobs it held are done in their order and the next call waits for
    // them.
    EXPECT_EQ(passes.read(), std::nullopt);
}

TEST_F(Keychain, AReadNobodyWaitsForAnyMoreIsNeverPutToTheStore) {
    // A program whose store stays silent asks it again and again; the reads it gave up on must not pile up
    // behind the one the store holds, each to be put to the store in turn (and waited for at quit).
    const KeychainPass patient(passes.service, std::chrono::milliseconds(300));
    uint64_t before = 0;
    {
        const StoppedStore stopped;
        ASSERT_GT(stopped.pid, 0);
        // Read after the store has stopped, so the count takes in the first of the four reads
        // below.
        before = KeychainPassPeer::jobsStarted();
        for (int i = 0; i < 4; ++i) {
            KeychainPass keeper = patient;
            EXPECT_THROW(keeper.read(), CouldNotKeepPass);
        }
    }
    passes.keep({"after", "e@x"});
    EXPECT_EQ(passes.read(), (CloudPass{"after", "e@x"}));
    // The read the store held when it stopped, then the keep and the read after it.
    EXPECT_EQ(KeychainPassPeer::jobsStarted() - before, 3u);
    passes.forget();
}

// The test's own secret store on the session bus: locks its default collection, and unlocks it again with
// the wrapper's password, as a person would at the prompt.
class KeyringLock {
public:
    // The structure in which the Secret Service takes a secret. The order of the fields is their
    // order on the bus.
    struct Secret {
        QDBusObjectPath session;
        QByteArray parameters;
        QByteArray value;
        QString contentType;
    };

    KeyringLock() {
        // Must come before `unlock` puts a Secret into a call: Qt can send a type of our own only
        // once it is registered.
        qDBusRegisterMetaType<Secret>();
        const QDBusMessage alias = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                           QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        collection = alias.arguments().value(0).value<QDBusObjectPath>();
    }
    // Locks the whole collection, so every item in it is affected, whatever its service name.
    void lock() {
        const QDBusMessage answer = secrets(
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    }
    void unlock() {
        // The secret goes to the store in the clear, which a session of the "plain" kind allows.
        const QDBusMessage opened =
            secrets(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        // OpenSession answers two values, and the second is the session's path. The parameters
        // stay empty because a plain session has no encryption to describe.
        const Secret secret{opened.arguments().value(1).value<QDBusObjectPath>(),
                            {},
                            QByteArrayLiteral("quillby-test-keyring"),
                            QStringLiteral("text/plain")};
        // The ordinary Unlock may ask a person through a prompt, which would block a test run.
        // This interface takes the password directly, but only GNOME Keyring has it.
        const QDBusMessage answer =
            secrets(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("UnlockWithMasterPassword"),
                    {QVariant::fromValue(collection), QVariant::fromValue(secret)});
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    }

    QDBusObjectPath collection;

private:
    static QDBusMessage secrets(const QString& path, const QString& interface, const QString& method,
                                const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                                           interface, method);
        call.setArguments(arguments);
        // Waits for the answer. A failed call does not throw but comes back as a message of the
        // error type, which is why callers look at the type.
        return QDBusConnection::sessionBus().call(call);
    }
};

QDBusArgument& operator<<(QDBusArgument& argument, const KeyringLock::Secret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Registering the type needs both operators, though the tests only send secrets. The fields must
// be read in the order they are written above.
const QDBusArgument& operator>>(const QDBusArgument& argument, KeyringLock::Secret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// What a read tells, as a word: the pass, none, or why it cannot tell.
std::string readOutcome(KeychainPass& passes) {
    try {
        const std::optional<CloudPass> pass = passes.read();
        return pass ? pass->token.toStdString() : "none";
    } catch (const CouldNotKeepPass& failure) {
        // The state of the keyring comes first. Only with an open one does the word depend on
        // whether the store answered.
        switch (failure.keyring) {
        case CouldNotKeepPass::Keyring::locked:
            return "locked";
        case CouldNotKeepPass::Keyring::missing:
            return "missing";
        case CouldNotKeepPass::Keyring::open:
            break;
        }
        return failure.answered ? "refused" : "silent";
    }
}

TEST_F(Keychain, ALockedKeyringCannotTellWhetherAPassIsKeptUntilItIsUnlocked) {
    KeyringLock keyring;
    // The service answers "/" when no collection is the default one, and then there would be
    // nothing to lock.
    ASSERT_NE(keyring.collection.path(), QStringLiteral("/"));
    passes.keep({"kept", "e@x"});
    KeychainPass without(freshService());
    keyring.lock();
    EXPECT_EQ(readOutcome(passes), "locked");
    // A keeper with no item must also say "locked" and not "none": "none" would claim knowledge
    // that a locked keyring does not give. After the unlocking the two differ.
    EXPECT_EQ(readOutcome(without), "locked");
    keyring.unlock();
    EXPECT_EQ(readOutcome(passes), "kept");
    EXPECT_EQ(readOutcome(without), "none");
    passes.forget();
}

TEST_F(Keychain, TheCloudPageSaysTheKeyringIsLockedAndSyncGoesOnOnceItIsUnlocked) {
    KeyringLock keyring;
    // Kept while the keyring is still open; once locked it would not take the pass.
    passes.keep({"token-1", "me@example.com"});
    keyring.lock();
    auto cloud = std::make_shared<test::FakeCloud>();
    test::DrivenSleeps sleeps;
    CloudModel::Parts parts = test::offlineCloudParts();
    parts.cloud = cloud;
    parts.passes = std::make_shared<KeychainPass>(passes.service);
    // The model's sleeps end only when the test says so, so its rounds take no real waiting.
    parts.sleep = sleeps.sleep();
    CloudModel model(parts);
    // The pass is read in the background, so step and problem mean nothing until that read has
    // ended.
    test::runUntil([&] { return model.passRead(); });
    EXPECT_EQ(model.step(), CloudModel::Step::signedOut());
    EXPECT_EQ(model.problem(), CloudModel::keyringLockedText);

    model.startRepeating();
    // Ends the present sleep and waits until the model sleeps again, so the work of that round is
    // over before anything is checked.
    const auto tick = [&] {
        sleeps.end();
        test::runUntil([&] { return sleeps.waiting() == 1; });
    };
    test::runUntil([&] { return sleeps.waiting() == 1; });
    // Six rounds with the keyring locked. `elapsed` only counts them; the body does not use it.
    for (int elapsed = 5; elapsed <= 30; elapsed += 5)
        tick();
    // Without a pass there is no token to send, so the repeated rounds must not reach the service.
    EXPECT_TRUE(cloud->requests().isEmpty());
    EXPECT_EQ(model.problem(), CloudModel::keyringLockedText);

    keyring.unlock();
    for (int elapsed = 35; elapsed <= 60; elapsed += 5)
        tick();
    EXPECT_EQ(model.step(), CloudModel::Step::signedIn("me@example.com"));
    EXPECT_EQ(model.problem(), std::nullopt);
    // Six rounds have run since the unlocking, yet the subscription is fetched once: later rounds
    // must not repeat it.
    EXPECT_EQ(cloud->count(QStringLiteral("fetchSubscription")), 1);
    passes.forget();
}

TEST(LockedKeyring, KeepFailsWithTheStoresTextAndNothingIsWrittenInTheClear) {
    if (keyring() != "locked")
        GTEST_SKIP() << "needs the locked keyring of tests/cloud/with-keyring.sh";
    KeychainPass passes(freshService());
    // Random, so that the search through the files cannot hit a text from elsewhere.
    const QString token =
        QStringLiteral("secret-token-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        passes.keep({token, "ada@example.com"});
        // Reached only if `keep` returns, so a keep that fails without saying so is caught.
        FAIL() << "kept without an unlocked keyring";
    } catch (const CouldNotKeepPass& failure) {
        EXPECT_FALSE(failure.message.isEmpty());
        EXPECT_EQ(failure.description(), failure.message);
    }
    // A store without a default keyring cannot tell whether a pass is kept.
    EXPECT_EQ(readOutcome(passes), "missing");
    // The failed keep must not have fallen back to a plain file.
    EXPECT_EQ(fileHolding(token.toUtf8()), std::nullopt);
}

} // namespace
