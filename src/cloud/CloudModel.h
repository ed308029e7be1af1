#pragma once

#include "bear/BearTool.h"
#include "cloud/CloudAsking.h"
#include "cloud/CloudChangeRecords.h"
#include "cloud/CloudNoteSource.h"
#include "cloud/CloudPassKeeping.h"
#include "cloud/CloudSending.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <vector>

class QSettings;

namespace quillby {

// The one model of cloud sync: the sign-in step, the tag choice, the notes and tags read from Bear, the
// outcome of the last sync run, storage and subscription. Lives on the main thread, and every method runs
// there; there is no lock. Network calls and background jobs are awaited, so other operations may run at
// each suspension; every coroutine checks the model is still there after each of them. `changed` follows
// every real change of a published value.
class CloudModel : public QObject {
    Q_OBJECT

public:
    // Where the user is in signing in; equal when case and e-mail are.
    class Step {
    public:
        enum class Kind { waitingForCode, signedIn, signedOut };
        static Step waitingForCode(QString email) { return {Kind::waitingForCode, std::move(email)}; }
        static Step signedIn(QString email) { return {Kind::signedIn, std::move(email)}; }
        static Step signedOut() { return {Kind::signedOut, {}}; }

        Kind kind;
        // Empty when signed out.
        QString email;
        bool operator==(const Step&) const = default;

    private:
        Step(Kind kind, QString email) : kind(kind), email(std::move(email)) {}
    };

    struct Sending {
        int64_t done = 0;
        int64_t of = 0;
        bool operator==(const Sending&) const = default;
    };

    struct Storage {
        int64_t used = 0;
        int64_t limit = 0;
        bool operator==(const Storage&) const = default;
    };

    // What the model reaches the world through. Each is shared with the background jobs that use it, so
    // that a job outlives the model safely.
    struct Parts {
        std::shared_ptr<CloudAsking> cloud;
        // The base address `cloud` asks under: decides which page addresses may be opened.
        QUrl base;
        std::shared_ptr<CloudPassKeeping> passes;
        // Sent with the sign-in so that the service can name this computer.
        QString device;
        std::shared_ptr<const CloudNoteSource> source;
        // Holds "cloudChoice" and the records of AI changes; used on the main thread only.
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<BearWriting> bear;
        // Shows a page in the user's browser; answers whether something took it.
        std::function<bool(QUrl)> open;
        // Awaited for the waits of the repeating task and the settle pause.
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;

        // The program's own: the client on the base-address setting, the secret store, Bear's database and
        // tool, the user's settings, the desktop's browser and a timer.
        static Parts standard();
    };

    // This system keeps sign-ins in the desktop's keyring, which must be there and unlocked.
    static inline const QString keepText = QStringLiteral(
        "Quillby could not keep your sign-in, because this computer has no unlocked keyring. Unlock your "
        "keyring and try again.");
    static inline const QString keyringSilentKeepText = QStringLiteral(
        "The keyring on this computer did not answer, so Quillby could not keep your sign-in. Try again.");
    static inline const QString keyringSilentReadText = QStringLiteral(
        "The keyring on this computer did not answer, so Quillby cannot tell whether you are signed in. "
        "Quillby will ask it again.");
    static inline const QString keyringLockedText = QStringLiteral(
        "The keyring on this computer is locked, so Quillby cannot tell whether you are signed in. Unlock "
        "the keyring and sync goes on by itself.");
    static inline const QString keyringMissingText = QStringLiteral(
        "This computer has no default keyring, so Quillby cannot tell whether you are signed in. Once there "
        "is one, sync goes on by itself.");
    // A stored choice that cannot be read is not an empty one: nothing may leave the cloud for it.
    static inline const QString choiceLostText = QStringLiteral(
        "Quillby could not read which tags you chose, so it sends and deletes nothing in the cloud. Choose "
        "your tags again.");
    static inline const QString signInAgainText = QStringLiteral("Sign in again to keep your notes syncing.");
    static inline const QString readBearText =
        QStringLiteral("Quillby could not read Bear's notes, so nothing is being sent.");

    explicit CloudModel(Parts parts = Parts::standard(), QObject* parent = nullptr);
    ~CloudModel() override;

    // Published values.
    const Step& step() const { return currentStep; }
    bool busy() const { return isBusy; }
    const std::optional<QString>& problem() const { return currentProblem; }
    const CloudChoice& choice() const { return currentChoice; }
    const std::vector<CaughtNote>& caught() const { return caughtNotes; }
    const QStringList& tags() const { return tagTitles; }
    const std::optional<Sending>& sending() const { return sendingNow; }
    const std::optional<QString>& syncProblem() const { return currentSyncProblem; }
    const std::optional<Storage>& storage() const { return currentStorage; }
    int64_t waiting() const { return waitingFiles; }
    const std::optional<CloudSubscription>& subscription() const { return currentSubscription; }
    bool subscriptionKnown() const { return isSubscriptionKnown; }
    bool waitingToPay() const { return isWaitingToPay; }
    // A subscription request of `refreshSubscription` is out.
    bool checkingSubscription() const { return subscriptionAsks > 0; }

    // The sign-in view moves between its pages and shows its own sentences through these.
    void setStep(Step step);
    void setProblem(std::optional<QString> problem);

    // A sync run is under way; the update delegate waits while it is.
    bool running() const { return isRunning; }
    // The service's base address, under which its pages for the person lie.
    const QUrl& base() const { return parts.base; }
    // The user defaults, where the pages keep their own settings too.
    const std::shared_ptr<QSettings>& defaults() const { return parts.defaults; }
    // The stored pass as the model holds it, for the buttons that need its token: read from the store once,
    // off the main thread, and replaced only when the model keeps or forgets it.
    const std::optional<CloudPass>& storedPass() const { return heldPass; }
    // The first reading of the stored pass has ended, with an answer or without one in time.
    bool passRead() const { return passState != PassState::reading; }
    // Whether a pass is stored is known: the store answered, or the model kept or forgot the pass since.
    bool passKnown() const { return passState == PassState::answered; }

    // Hooks into the history, replaced by the main-window keeper. Called on a background thread while an AI
    // change is applied: each must be safe there and hold what it needs itself.
    std::function<bool()> saveFirst = [] { return true; };
    std::function<void(const QString& noteID, const QString& by)> expectAIChange = [](const QString&,
                                                                                      const QString&) {};
    std::function<void(const QString& noteID)> withdrawAIChange = [](const QString&) {};
    // The pause after AI changes were listed, before Bear's notes are read again.
    std::chrono::milliseconds settle{1500};
    // A change Bear refused on this many cycles is kept as a duplicate note instead, so that the changes
    // after it go on.
    static constexpr int changeTries = 3;

    // Account actions. The first five share the `busy` guard; arguments are taken by value, since they
    // must outlive the caller's expression.
    QCoro::Task<> sendCode(QString email);
    QCoro::Task<> signIn(QString code);
    QCoro::Task<> subscribe(CloudPlan plan, QString token);
    QCoro::Task<> manageSubscription(QString token);
    QCoro::Task<> deleteCloudCopy(QString token);
    QCoro::Task<> deleteAccount();
    // Whether the subscription is active; none when there is no pass or the request failed.
    QCoro::Task<std::optional<bool>> refreshSubscription();
    static QString accountProblemText(const std::exception_ptr& error);
    // Why a trimmed address cannot be an e-mail address, if it cannot.
    static std::optional<QString> addressProblem(const QString& email);

    // The sync run. `startRepeating` starts the repeating task once; it lives as long as the program.
    void startRepeating();
    QCoro::Task<> sync();
    QCoro::Task<> checkForChanges();
    QCoro::Task<> setMark(QString tag, std::optional<CloudMark> mark);
    QCoro::Task<> storeChoice(CloudChoice choice, bool syncAfter);
    QCoro::Task<> refresh();
    // Whether the service listed any change.
    QCoro::Task<bool> applyAIChanges(QString token);
    // The ids of the signed-in account, as far as they can be read; none without a pass.
    std::set<qint64> appliedChanges() const;
    void storeApplied(const std::set<qint64>& ids);
    // The stored choice could not be read, and the user has not chosen since.
    bool choiceUnreadable() const { return choiceLost; }
    bool stillChosen(const CaughtNote& note) const;
    void showSending(int64_t done, int64_t of);

Q_SIGNALS:
    void changed();
    // A page to open that nothing on this computer took: the view shows its address to copy.
    void addressNotOpened(const QUrl& address);

private:
    friend class CloudModelPeer;
    enum class CycleEnd { completed, failed, ended, gone };
    enum class PassState { reading, answered, silent };

    template <typename T> void publish(T& field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT changed();
    }
    void setSending(std::optional<Sending> value);
    void setSyncProblem(std::optional<QString> value);
    void setSubscription(std::optional<CloudSubscription> value);
    void setWaitingToPay(bool value);

    QCoro::Task<> runBusy(std::function<QCoro::Task<>()> action);
    QCoro::Task<> signInAction(QString email, QString code);
    QCoro::Task<> openPage(QUrl address, bool toPay);
    bool mayOpen(const QUrl& address) const;

    // The records of the AI changes of the account of the held pass; none without a pass.
    std::optional<CloudChangeRecords> records() const;
    // Writes one change into Bear in a background job and keeps its records; throws what the writing
    // threw.
    QCoro::Task<> applyOne(CloudChange change, std::set<QString> sentIDs, CloudChangeRecords records);
    // Moves the records kept for no account in particular to the account now signed in.
    void adoptRecords();

    QCoro::Task<CycleEnd> cycle();
    // The sentence, and what else a failed cycle does; false when the run must end at once.
    bool handleFailedCycle(const std::exception_ptr& error);
    QCoro::Task<SendTally> sendPass(QString token, bool sendNotes);
    // The store is asked for the pass only through these, on the pass queue, never waited for on the main
    // thread; a keep or forget also tells a run that its pass is no longer the stored one. `readPass`
    // signs in with what it finds, unless a keep or forget came first, and then, with `syncAfter`, runs a
    // sync when the repeating task has started.
    QCoro::Task<> readPass(bool syncAfter);
    QCoro::Task<> keepPass(CloudPass pass);
    void forgetPass();
    bool isStale(uint64_t generation) const;
    void endRun();
    // The model of that number while it exists. Main thread only.
    static CloudModel* live(uint64_t id);

    Step currentStep = Step::signedOut();
    bool isBusy = false;
    std::optional<QString> currentProblem;
    CloudChoice currentChoice;
    std::vector<CaughtNote> caughtNotes;
    QStringList tagTitles;
    std::optional<Sending> sendingNow;
    std::optional<QString> currentSyncProblem;
    std::optional<Storage> currentStorage;
    int64_t waitingFiles = 0;
    std::optional<CloudSubscription> currentSubscription;
    bool isSubscriptionKnown = false;
    bool isWaitingToPay = false;
    // The subscription requests of `refreshSubscription` that are out.
    int subscriptionAsks = 0;

    Parts parts;
    bool isRunning = false;
    bool askedAgain = false;
    bool repeating = false;
    // Set by a failed cycle, cleared by a completed one: while set, changes waiting at the service start no
    // run from the light tick, so a change that keeps failing is tried with the full runs only.
    bool changesHeld = false;
    // The stored choice could not be read: until the user chooses again, the runs change nothing at the
    // service and write no AI change into Bear.
    bool choiceLost = false;
    // Moves on with every keep and forget of the pass.
    uint64_t passGeneration = 0;
    std::optional<CloudPass> heldPass;
    PassState passState = PassState::reading;
    // A pass the service gave for the code sent to that address, which the store did not keep: trying
    // again stores it without spending another code. Dropped when the step moves on.
    struct Unkept {
        QString email;
        CloudPass pass;
    };
    std::optional<Unkept> unkept;
    const uint64_t liveID;
};

} // namespace quillby
