#pragma once

#include "bear/BearAccess.h"
#include "platform/Time.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace quillby {

// Whether Bear's notes can be read, checked at once and again every 3 seconds for the model's life, and
// the setup flow's record that they have been read once ("hasReadBear"). Main thread only: the check runs
// synchronously there, and the timer, a member of the model, fires there and goes with the model.
class SetupModel : public QObject {
    Q_OBJECT

public:
    using Check = std::function<BearAccess()>;

    static inline const QString hasReadBearKey = QStringLiteral("hasReadBear");
    static inline const QString lastReminderKey = QStringLiteral("lastReminder");
    static constexpr int recheckMilliseconds = 3000;

    // Runs the first check, whose answer is not announced, and starts the repeating recheck.
    explicit SetupModel(
        Check check = [] { return checkBearAccess(); }, QObject* parent = nullptr);

    const BearAccess& access() const { return access_; }

    // Checks again; a different answer becomes `access` and is announced. Run by the timer.
    void recheck();

    // The stored "lastReminder" when it is a date; none for any other stored value.
    std::optional<Seconds> lastReminder() const;

    // Tells observers to look again although no value here changed: a view that wrote a flag of the setup
    // flow ("welcomeWasSeen") calls it so that its page is chosen again.
    void announceChange() { Q_EMIT changed(); }

    const QTimer& recheckTimer() const { return timer; }

Q_SIGNALS:
    // A new value of `access`, only when it differs from the last one.
    void accessChanged(const BearAccess& access);
    // The change notice: after every accessChanged, and on announceChange.
    void changed();

private:
    void noteReady();

    Check check;
    BearAccess access_;
    QTimer timer;
};

} // namespace quillby
