// Writes pictures of the cloud pages for a person to look at.
#include "cloud/CloudChoiceView.h"
#include "cloud/CloudLook.h"
#include "cloud/CloudSyncView.h"
#include "support/CloudModelFakes.h"
#include "support/CloudModelTestPeer.h"
#include "support/ViewActions.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>

namespace quillby {
namespace {

using namespace test;
using State = CloudModelPeer::State;

const QStringList someTags{"Work/Projects/Q1", "Work/Projects/Q2", "Work/Meetings",
                           "Home/Kids",        "Home/Garden",      "Recipes/Soups",
                           "Recipes/Bread",    "Archive/2023",     "Journal"};
const CloudChoice someChoice{{"work", "recipes/soups"}, {"archive"}};

// Keys and ids count from 1, so the first note is n1. Titles are taken by remainder: a count of 3
// uses the first three, a count of 9 uses each once, with the empty title on the sixth note, and a
// tenth note would start over.
std::vector<CaughtNote> someNotes(int count) {
    const QStringList titles{"Garden plan for spring", "Weekly meeting notes",
                             "Q1 project review",      "Bread: a sourdough starter",
                             "Leek and potato soup",   "",
                             "Reading list",           "Kids' school calendar",
                             "Travel packing list"};
    std::vector<CaughtNote> made;
    for (int i = 0; i < count; ++i) {
        CaughtNote note = caughtNote(i + 1, QStringLiteral("n%1").arg(i + 1));
        note.title = titles[i % titles.size()];
        made.push_back(note);
    }
    return made;
}

class CloudScreenshotsTest : public ModelFixture {
protected:
    void SetUp() override {
        // The default locale holds for the whole process. Pinning it keeps the machine's own date
        // and number formats out of the pictures, and TearDown sets it to C for the tests that
        // follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Builds a fresh model and view, then lays the given state over the model. The pass and the
    // settings are stored before the model exists, so that it can find them from the start.
    CloudSyncView& make(bool signedIn, const State& state = {}) {
        if (signedIn)
            passes->stored = firstPass;
        // The view was built on a reference to the old model, so it must go before that model is
        // replaced.
        view.reset();
        // The wait below asks for exactly one fetchSubscription, so calls made for an earlier page
        // of the same test must not count.
        cloud->clear();
        cloud->subscription = std::nullopt;
        defaults->setValue("cloudTagsOpen", "archive\nwork");
        model = std::make_unique<CloudModel>(parts());
        readPass(*model);
        view = std::make_unique<CloudSyncView>(*model);
        showActive(*view, QSize(1040, 780));
        if (signedIn)
            runUntil([&] { return cloud->count("fetchSubscription") == 1 && !model->busy(); });
        settle();
        // The state goes in only after the model's own fetch is over; set sooner, it could be
        // overwritten by the answer.
        CloudModelPeer::set(*model, state);
        settle();
        return *view;
    }

    // Saves one picture per appearance: cloud-email gives cloud-email-light.png and
    // cloud-email-dark.png. A null shot means the whole view. A failed save ends this helper but
    // not the test that called it.
    void write(const QString& name, QWidget* shot = nullptr) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            Appearing look(appearance);
            settle();
            QWidget& widget = shot ? *shot : *view;
            const QString path = folder + u'/' + name +
                                 (appearance == Appearance::light ? QStringLiteral("-light.png")
                                                                  : QStringLiteral("-dark.png"));
            ASSERT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
            std::printf("screenshot: %s\n", qPrintable(path));
        }
    }

    // Needs at least three notes, because the third one is given tooLarge. The two storage numbers
    // are equal, so the page shows a cloud with no room left.
    static State active(int notes) {
        std::vector<CaughtNote> caught = someNotes(notes);
        caught[2].tooLarge = 1;
        return {.tags = someTags,
                .caught = caught,
                .sending = CloudModel::Sending{1, 4},
                .syncProblem =
                    std::optional<QString>(QStringLiteral("The cloud could not be reached. Quillby tries "
                                                          "again in a moment.")),
                .storage = CloudModel::Storage{5'000'000'000, 5'000'000'000},
                .waiting = 2,
                .subscription = CloudSubscription{true, 1772753400, false, std::nullopt},
                .choice = someChoice};
    }

    const QString folder = QStringLiteral(QUILLBY_SCREENSHOT_DIR);
    // Declared before view and therefore destroyed after it, since the view refers to this model.
    std::unique_ptr<CloudModel> model;
    std::unique_ptr<CloudSyncView> view;
};

TEST_F(CloudScreenshotsTest, SignInPages) {
    make(false);
    view->emailField().setText("me@example.com");
    write("cloud-email");
    model->setStep(CloudModel::Step::waitingForCode("me@example.com"));
    model->setProblem(QStringLiteral("That code did not work. Check it, or ask for a new one."));
    settle();
    view->codeField().setText("12345");
    write("cloud-code-problem");
}

TEST_F(CloudScreenshotsTest, ChooserPages) {
    make(true, {.tags = someTags, .choice = CloudChoice{}});
    write("cloud-chooser-empty");

    make(true, {.tags = someTags,
                .caught = someNotes(3),
                .subscription = std::optional<CloudSubscription>(),
                .waitingToPay = true,
                .choice = someChoice});
    write("cloud-chooser-plan-paying");

    make(true, active(9));
    write("cloud-chooser-active");
    view->choicePage()->seeAllButton().click();
    write("cloud-chooser-see-all");

    make(true, {.tags = someTags,
                .caught = someNotes(2),
                .subscription = CloudSubscription{false, 1769000000, true, 1772753400},
                .choice = someChoice});
    write("cloud-chooser-ended");
    view->choicePage()->deleteNowButton().click();
    settle();
    // For write, a null shot means the whole view, so without this check a dialog that failed to
    // open would leave a picture of the page under the dialog's name.
    ASSERT_NE(view->choicePage()->dialog(), nullptr);
    write("cloud-dialog-copy", view->choicePage()->dialog());
    // Rejecting closes the first dialog with its deletion unconfirmed, before the second one is
    // opened.
    view->choicePage()->dialog()->reject();
    settle();
    view->choicePage()->deleteAccountButton().click();
    settle();
    write("cloud-dialog-account", view->choicePage()->dialog());
}

} // namespace
} // namespace quillby
