#pragma once

#include "CloudRecords.h"
#include "platform/Failure.h"

#include <QString>
#include <optional>

namespace quillby {

// The secret store refused to keep or delete the sign-in pass, or gave no answer in time. `message` is the
// store's own text, for the log; the user is shown a fixed sentence.
class CouldNotKeepPass : public Failure {
public:
    explicit CouldNotKeepPass(QString message) : message(std::move(message)) {}
    // The store did not answer within its time: whether it did the job is not known.
    static CouldNotKeepPass noAnswer() {
        CouldNotKeepPass failure(QStringLiteral("the secret store did not answer in time"));
        failure.answered = false;
        return failure;
    }
    // The store answered, but its keyring is locked, or it has no keyring to keep items in: whether a
    // pass is kept cannot be told until that changes.
    enum class Keyring { open, locked, missing };
    static CouldNotKeepPass closed(Keyring keyring) {
        CouldNotKeepPass failure(keyring == Keyring::locked ? QStringLiteral("the keyring is locked")
                                                            : QStringLiteral("there is no default keyring"));
        failure.keyring = keyring;
        return failure;
    }
    QString message;
    bool answered = true;
    Keyring keyring = Keyring::open;
    QString description() const override { return message; }
};

// Where the sign-in pass is kept between runs. Synchronous, and bounded in time: the caller's thread waits
// at most the keeper's own time limit, so no caller on the main thread.
class CloudPassKeeping {
public:
    virtual ~CloudPassKeeping() = default;

    // None when nothing readable is kept; throws CouldNotKeepPass when that cannot be told: the store did
    // not answer, or its keyring is locked or missing.
    virtual std::optional<CloudPass> read() = 0;
    // Throws CouldNotKeepPass.
    virtual void keep(const CloudPass& pass) = 0;
    // Forgetting a pass that is not kept succeeds; throws CouldNotKeepPass.
    virtual void forget() = 0;
};

} // namespace quillby
