#include "SyncFixture.h"
#include "cloud/CloudApplying.h"

#include <QFile>
#include <array>

namespace quillby::test {
namespace {

using Step = CloudModel::Step;

const CloudPass otherPass{QStringLiteral("token-B"), QStringLiteral("other@example.com")};

struct RecordsTest : SyncFixture {
    // The settings file as the model's next start finds it: written out, then cut before `at` bytes.
    void cutSettings(qsizetype at) {
        // Settings objects of one file share what they read: none may be left to read it for the next.
        const QString name = defaults->fileName();
        defaults.reset();
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(at));
        file.close();
        defaults = std::make_shared<QSettings>(name, QSettings::IniFormat);
    }
    // Where in the settings file the line of that key begins, and where its value begins.
    std::pair<qsizetype, qsizetype> lineOf(const QByteArray& key) {
        defaults->sync();
        QFile file(defaults->fileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const qsizetype found = text.indexOf(key);
        EXPECT_GT(found, 0) << text.toStdString();
        const qsizetype line = text.lastIndexOf('\n', found) + 1;
        return {line, text.indexOf('=', found) + 1};
    }
    // Signs in as that account through the code page.
    void signInAs(const CloudPass& pass) {
        cloud->pass = pass;
        await([&] { return model->sendCode(pass.email); });
        await([&] { return model->signIn(QStringLiteral("123456")); });
        ASSERT_EQ(model->step(), Step::signedIn(pass.email));
    }
    void signOutBySync() {
        cloud->fail(QStringLiteral("fetchSubscription"),
                    std::make_exception_ptr(CloudRefusal::signInAgain()));
        sync();
        cloud->heal(QStringLiteral("fetchSubscription"));
        ASSERT_EQ(model->step(), Step::signedOut());
    }
};

TEST_F(RecordsTest, AReplaceBearRefusedWithItsOwnAnswerIsTriedAfreshNotTakenAsLanded) {
    CloudChange replace = addChange(7, QStringLiteral("A"));
    replace.kind = QStringLiteral("replace");
    replace.find = QStringLiteral("bread");
    cloud->changes = {replace};
    bear->refuse(QStringLiteral("A"));
    sync();
    EXPECT_EQ(model->syncProblem(), bearText);
    // Meanwhile the person took "bread" out of the note; Bear's note reads "text". The change is nowhere
    // unless it is kept as a duplicate.
    bear->refuse(std::nullopt);
    sync();
    EXPECT_EQ(bear->writes(), QStringList{QStringLiteral("create ") + CloudApplying::duplicateText(replace)});
    EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
}

TEST_F(RecordsTest, AnIdIsReportedOnlyWithTheTokenOfTheAccountItWasAppliedUnder) {
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    cloud->fail(QStringLiteral("markDone 7"), std::make_exception_ptr(CloudRefusal::unreachable()));
    sync();
    ASSERT_EQ(bear->writes().size(), 1);
    cloud->heal(QStringLiteral("markDone 7"));

    // Another account lists no changes of its own, and neither reports nor drops the first one's.
    signOutBySync();
    cloud->changes.clear();
    signInAs(otherPass);
    const qsizetype before = cloud->log().size();
    sync();
    const QString asOther = cloud->log().mid(before).join(u',');
    EXPECT_FALSE(asOther.contains(QStringLiteral("markDone"))) << asOther.toStdString();
    EXPECT_EQ(CloudChangeRecords(defaults, firstPass.email).applied(), std::set<qint64>{7});

    // Back on the first account, the change is reported with its token and not written again.
    signOutBySync();
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    signInAs(firstPass);
    sync();
    EXPECT_EQ(bear->writes().size(), 1) << "written twice";
    EXPECT_TRUE(cloud->log().contains(QStringLiteral("markDone 7 token-1")));
    EXPECT_EQ(CloudChangeRecords(defaults, firstPass.email).applied(), std::set<qint64>{});
}

TEST_F(RecordsTest, ChangesListedForOneAccountAreNotWrittenAfterAnotherSignedInMeanwhile) {
    cloud->changes = {addChange(7, QStringLiteral("A"))};
    const std::shared_ptr<Gate> listing = cloud->hold(QStringLiteral("fetchChanges"));
    const Started run = start([&] { return model->sync(); });
    runUntil([&] { return cloud->count(QStringLiteral("fetchChanges")) == 1; });
    // While the first account's changes are on their way, it is deleted and another signs in.
    await([&] { return model->deleteAccount(); });
    signInAs(otherPass);
    listing->release();
    runUntil([&] { return endSettling() && run.done(); });
    EXPECT_TRUE(bear->writes().isEmpty()) << "the first account's change, written for the other";
    EXPECT_EQ(CloudChangeRecords(defaults, otherPass.email).applied(), std::set<qint64>{});
}

TEST_F(RecordsTest, TheRecordsOfEarlierVersionsGoToTheAccountSignedIn) {
    model.reset();
    defaults->setValue(QStringLiteral("cloudChangesApplied"), QVariantList{qint64(7)});
    defaults->setValue(QStringLiteral("cloudChangesApplying"), QVariantList{qint64(8)});
    model = signedInModel();
    EXPECT_EQ(model->appliedChanges(), std::set<qint64>{7});
    EXPECT_EQ(CloudChangeRecords(defaults, firstPass.email).applying(),
              (std::map<qint64, Seconds>{{8, 0.0}}));
    EXPECT_FALSE(defaults->contains(QStringLiteral("cloudChangesApplied")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("cloudChangesApplying")));
}

TEST_F(RecordsTest, AChoiceCutShortIsNotAnEmptyOneAndNothingLeavesTheCloudUntilTheUserChooses) {
    model.reset();
    // In the key's name, at its value, and twice inside the value.
    for (const int cut : {0, 1, 2, 3}) {
        SCOPED_TRACE(cut);
        defaults->setValue(QStringLiteral("cloudChoice"), CloudChoice{{work}, {}}.json());
        const auto [line, value] = lineOf("cloudChoice=");
        cutSettings(std::array{line + 5, value, value + 12, value + 30}[cut]);
        cloud->clear();
        cloud->changes = {addChange(7, QStringLiteral("A"))};
        model = signedInModel();
        EXPECT_TRUE(model->choiceUnreadable());
        EXPECT_EQ(model->syncProblem(), CloudModel::choiceLostText);
        sync();
        EXPECT_EQ(model->syncProblem(), CloudModel::choiceLostText);
        EXPECT_EQ(cloud->count(QStringLiteral("deleteNote")), 0);
        EXPECT_EQ(cloud->count(QStringLiteral("putTagLists")), 0);
        EXPECT_TRUE(bear->writes().isEmpty());

        // Started again, before the user chose: still unread, whatever wrote the file since.
        model = signedInModel();
        EXPECT_TRUE(model->choiceUnreadable());
        model.reset();
    }
    model = signedInModel();
    await([&] { return model->setMark(QStringLiteral("home"), CloudMark::sync); });
    EXPECT_FALSE(model->choiceUnreadable());
    EXPECT_EQ(model->syncProblem(), std::nullopt);
    sync();
    EXPECT_EQ(cloud->count(QStringLiteral("deleteNote")), 1) << "A is no longer chosen";
    model = signedInModel();
    EXPECT_FALSE(model->choiceUnreadable());
}

TEST_F(RecordsTest, AChangeRecordCutShortIsNotEmptyAndNothingItListedIsWrittenAgain) {
    source->set({work}, {caughtNote(1, QStringLiteral("A")), caughtNote(2, QStringLiteral("B"))});
    cloud->changes = {addChange(1234567, QStringLiteral("A")), addChange(7654321, QStringLiteral("B"))};
    for (const CloudChange& change : cloud->changes)
        cloud->fail(QStringLiteral("markDone ") + QString::number(change.id),
                    std::make_exception_ptr(CloudRefusal::unreachable()));
    sync();
    ASSERT_EQ(bear->writes().size(), 2);
    ASSERT_EQ(model->appliedChanges(), (std::set<qint64>{1234567, 7654321}));
    model.reset();
    defaults->sync();
    const QByteArray whole = [&] {
        QFile file(defaults->fileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    // In the key's name, at its value, inside the first id and inside the second, which leaves a
    // shorter list that reads well.
    for (const int cut : {0, 1, 2, 3}) {
        SCOPED_TRACE(cut);
        QFile file(defaults->fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
        file.close();
        const auto [line, value] = lineOf("changesApplied=");
        cutSettings(std::array{line + 4, value, value + 3, value + 10}[cut]);
        model = signedInModel();
        sync();
        EXPECT_EQ(bear->writes().size(), 2) << "written again";
        model.reset();
    }
    for (const CloudChange& change : cloud->changes)
        cloud->heal(QStringLiteral("markDone ") + QString::number(change.id));
    model = signedInModel();
    sync();
    EXPECT_EQ(model->appliedChanges(), std::set<qint64>{});
    EXPECT_EQ(bear->writes().size(), 2);
}

TEST_F(RecordsTest, ACutThatTookAnotherAccountsRecordStaysUnsureForItWhenOneAccountSettled) {
    source->set({work}, {caughtNote(1, QStringLiteral("A")), caughtNote(2, QStringLiteral("B"))});
    // The other account applied a change that the service still lists.
    signOutBySync();
    signInAs(otherPass);
    cloud->changes = {addChange(9, QStringLiteral("A"))};
    cloud->fail(QStringLiteral("markDone 9"), std::make_exception_ptr(CloudRefusal::unreachable()));
    sync();
    ASSERT_EQ(bear->writes().size(), 1);
    signOutBySync();
    cloud->changes.clear();
    signInAs(firstPass);
    model.reset();
    // Cut inside the name of the other account's record, the last line of the file.
    const auto [line, value] = lineOf("changesApplied=");
    ASSERT_EQ(defaults->allKeys().filter(CloudChangeRecords::appliedRecord).size(), 1);
    cutSettings(line + 5);

    // The account signed in settles its own records first.
    model = signedInModel();
    CloudChange own = addChange(7, QStringLiteral("B"));
    own.text = QStringLiteral("its own");
    cloud->changes = {own};
    sync();
    ASSERT_EQ(bear->writes().size(), 2);

    signOutBySync();
    cloud->changes = {addChange(9, QStringLiteral("A"))};
    signInAs(otherPass);
    sync();
    EXPECT_EQ(bear->writes().size(), 2) << "written again";
}

TEST_F(RecordsTest, AGarbledRecordIsNotEmptyAndTheChangesItMayHaveListedAreLookedForFirst) {
    // Bear's note already holds the change, as a try the records no longer tell of left it.
    bear->append(QStringLiteral("A"), QStringLiteral("more"));
    const QVariant garbled = QVariantList{qint64(7), QStringLiteral("x")};
    for (const QString& record : {CloudChangeRecords::appliedRecord, CloudChangeRecords::applyingRecord,
                                  CloudChangeRecords::refusalsRecord}) {
        SCOPED_TRACE(record.toStdString());
        cloud->changes = {addChange(7, QStringLiteral("A"))};
        defaults->setValue(CloudChangeRecords::keyFor(firstPass.email, record), garbled);
        sync();
        EXPECT_EQ(bear->writes().size(), 1) << "written again";
        EXPECT_EQ(cloud->count(QStringLiteral("markDone 7")), 1);
        EXPECT_TRUE(CloudChangeRecords(defaults, firstPass.email).applying());
        cloud->clear();
    }
}

} // namespace
} // namespace quillby::test
