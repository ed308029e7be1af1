// The account actions of the cloud model.
#include "CloudModel.h"
#include "cloud/CloudWire.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>

namespace quillby {

// Carries out the account requests of the cloud model and turns their failures into text a person
// can read. Apart from deleting the account, which reports its failure as a sync problem, the
// requests a person starts go through runBusy, which lets one run at a time. Signing in needs the
// step that a sent code leaves behind, and ends by storing the pass and reading the subscription.
// The model may be destroyed during a co_await, so coroutines copy the shared cloud client first
// and test a QPointer before touching members again.
QString CloudModel::accountProblemText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudRefusal& refusal) {
        switch (refusal.kind) {
        case CloudRefusal::Kind::unreachable:
            return QStringLiteral("Quillby could not reach the cloud. Check your connection and try again.");
        case CloudRefusal::Kind::signInAgain:
            return signInAgainText;
        case CloudRefusal::Kind::full:
            return QStringLiteral("Your cloud storage is full.");
        case CloudRefusal::Kind::said:
            return refusal.text;
        }
    } catch (...) {
    }
    return CloudRefusal::genericText;
}

// A call made while another action runs is dropped, not queued. What the action throws ends here
// as the shown problem, so callers never see it.
QCoro::Task<> CloudModel::runBusy(std::function<QCoro::Task<>()> action) {
    if (isBusy)
        co_return;
    QPointer<CloudModel> self = this;
    publish(isBusy, true);
    setProblem(std::nullopt);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Set before isBusy falls, so the problem is already in place when the action counts as over.
    if (failure)
        setProblem(accountProblemText(failure));
    publish(isBusy, false);
}

std::optional<QString> CloudModel::addressProblem(const QString& email) {
    const qsizetype at = email.indexOf(u'@');
    if (at < 0 || email.count(u'@') != 1)
        return QStringLiteral("An email address has one “@” in it.");
    if (at == 0)
        return QStringLiteral("An email address has a name before its “@”.");
    if (!email.mid(at + 1).contains(u'.'))
        return QStringLiteral("An email address has a dot after its “@”, as in name@example.com.");
    if (std::any_of(email.begin(), email.end(), [](QChar c) { return c.isSpace(); }))
        return QStringLiteral("An email address has no spaces in it.");
    return std::nullopt;
}

QCoro::Task<> CloudModel::sendCode(QString typed) {
    // Parameters are never assigned to: the compiler mishandles a coroutine parameter written to.
    const QString email = typed.trimmed();
    if (email.isEmpty())
        co_return;
    // No code goes to what cannot be an address: the service would only spend a mail on it.
    if (const std::optional<QString> problem = addressProblem(email)) {
        setProblem(problem);
        co_return;
    }
    // A coroutine lambda reads its captures from the closure, not from its own frame. runBusy
    // keeps the closure in its parameter until the wait ends, so email is still there afterwards.
    std::function<QCoro::Task<>()> action = [this, email]() -> QCoro::Task<> {
        QPointer<CloudModel> self = this;
        const std::shared_ptr<CloudAsking> cloud = parts.cloud;
        co_await cloud->sendCode(email);
        if (self)
            setStep(Step::waitingForCode(email));
    };
    co_await runBusy(std::move(action));
}

QCoro::Task<> CloudModel::signIn(QString typed) {
    if (currentStep.kind != Step::Kind::waitingForCode)
        co_return;
    // Whitespace goes from anywhere in the code: "123 456" is sent as "123456".
    const QString code = QString(typed).remove(QRegularExpression(QStringLiteral("\\s")));
    if (code.isEmpty())
        co_return;
    // Taken from the step, so the code is paired with the address it was mailed to.
    const QString email = currentStep.email;
    std::function<QCoro::Task<>()> action = [this, email, code] { return signInAction(email, code); };
    co_await runBusy(std::move(action));
}

QCoro::Task<> CloudModel::signInAction(QString email, QString code) {
    QPointer<CloudModel> self = this;
    const std::shared_ptr<CloudAsking> cloud = parts.cloud;
    // The service spent the code on the pass it gave: a pass the store did not keep is stored again
    // rather than asked for with the same code.
    std::optional<CloudPass> received;
    // Only a pass for the same address is reused, and then the service is not asked at all.
    if (unkept && unkept->email == email)
        received = unkept->pass;
    if (!received)
        received = co_await cloud->signIn(email, code, parts.device);
    if (!self)
        co_return;
    const CloudPass pass = *received;
    std::optional<QString> notKept;
    try {
        co_await keepPass(pass);
    } catch (const CouldNotKeepPass& failure) {
        notKept = failure.answered ? keepText : keyringSilentKeepText;
    }
    if (!self)
        co_return;
    if (notKept) {
        // Kept before the throw, which leaves the step at waitingForCode: signIn can be called
        // again and finds the pass here.
        unkept = Unkept{email, pass};
        throw CloudRefusal::said(*notKept);
    }
    setStep(Step::signedIn(pass.email));
    // The page offers the plans as soon as the service tells of the subscription, not at the next sync run.
    co_await refreshSubscription();
    if (self)
        co_await refresh();
}

QCoro::Task<> CloudModel::deleteCloudCopy(QString token) {
    std::function<QCoro::Task<>()> action = [this, token]() -> QCoro::Task<> {
        QPointer<CloudModel> self = this;
        const std::shared_ptr<CloudAsking> cloud = parts.cloud;
        co_await cloud->deleteCloudCopy(token);
        // refreshSubscription swallows its own failure, so only a failed deletion is shown as a
        // problem.
        if (self)
            co_await refreshSubscription();
    };
    co_await runBusy(std::move(action));
}

QCoro::Task<> CloudModel::subscribe(CloudPlan plan, QString token) {
    std::function<QCoro::Task<>()> action = [this, plan, token]() -> QCoro::Task<> {
        QPointer<CloudModel> self = this;
        const std::shared_ptr<CloudAsking> cloud = parts.cloud;
        const QUrl address = co_await cloud->subscribe(plan, token);
        // With true, checkForChanges goes on asking for the subscription until it is active.
        if (self)
            co_await openPage(address, true);
    };
    co_await runBusy(std::move(action));
}

QCoro::Task<> CloudModel::manageSubscription(QString token) {
    std::function<QCoro::Task<>()> action = [this, token]() -> QCoro::Task<> {
        QPointer<CloudModel> self = this;
        const std::shared_ptr<CloudAsking> cloud = parts.cloud;
        const QUrl address = co_await cloud->manageSubscription(token);
        if (self)
            co_await openPage(address, false);
    };
    co_await runBusy(std::move(action));
}

// With an https base, an http address is refused even if allowedAddress accepts it.
bool CloudModel::mayOpen(const QUrl& address) const {
    if (!address.isValid() || address.isRelative() || !allowedAddress(address))
        return false;
    // Plain http serves a service on this computer only, and only while that is where the service is.
    const bool loopbackService = allowedAddress(parts.base) && parts.base.scheme() == QLatin1String("http");
    return address.scheme() == QLatin1String("https") || loopbackService;
}

QCoro::Task<> CloudModel::openPage(QUrl address, bool toPay) {
    if (!mayOpen(address))
        throw CloudRefusal::unreadable();
    // A page that did not open is no failure: the address goes out with the signal, and the wait
    // for payment still starts.
    if (!parts.open(address))
        Q_EMIT addressNotOpened(address);
    if (toPay)
        setWaitingToPay(true);
    // The only coroutine keyword in this body; without it the function would be no coroutine and
    // would lack a return value.
    co_return;
}

QCoro::Task<> CloudModel::deleteAccount() {
    const std::optional<CloudPass> pass = heldPass;
    if (!pass)
        co_return;
    QPointer<CloudModel> self = this;
    const std::shared_ptr<CloudAsking> cloud = parts.cloud;
    std::exception_ptr failure;
    try {
        co_await cloud->deleteAccount(pass->token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The pass stays after a failure, so the deletion can be tried again with its token.
    if (failure) {
        setSyncProblem(accountProblemText(failure));
        co_return;
    }
    forgetPass();
    setSyncProblem(std::nullopt);
    setStep(Step::signedOut());
}

// Returns nullopt when nothing was learned, and false when the service answered without an active
// subscription.
QCoro::Task<std::optional<bool>> CloudModel::refreshSubscription() {
    const std::optional<CloudPass> pass = heldPass;
    if (!pass)
        co_return std::nullopt;
    QPointer<CloudModel> self = this;
    const std::shared_ptr<CloudAsking> cloud = parts.cloud;
    std::optional<CloudSubscription> answer;
    // A count, not a flag, because asks can overlap: when one of two ends, 1 remains.
    publish(subscriptionAsks, subscriptionAsks + 1);
    std::exception_ptr failure;
    try {
        answer = co_await cloud->fetchSubscription(pass->token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // Lowered before the failure test, so a failed ask is not counted for ever.
    publish(subscriptionAsks, subscriptionAsks - 1);
    // The subscription known before stays as it was.
    if (failure)
        co_return std::nullopt;
    setSubscription(answer);
    publish(isSubscriptionKnown, true);
    co_return answer && answer->active;
}

} // namespace quillby
