#pragma once

#include "CloudRecords.h"
#include "platform/Failure.h"

#include <QString>
#include <optional>

namespace quillby {

// The secret store refused to keep or delete the sign-in pass. `message` is the store's own text, for the
// log; the user is shown a fixed sentence.
class CouldNotKeepPass : public Failure {
public:
    explicit CouldNotKeepPass(QString message) : message(std::move(message)) {}
    QString message;
    QString description() const override { return message; }
};

// Where the sign-in pass is kept between runs. Synchronous; the caller's thread waits.
class CloudPassKeeping {
public:
    virtual ~CloudPassKeeping() = default;

    // None when nothing readable is kept; never throws.
    virtual std::optional<CloudPass> read() = 0;
    // Throws CouldNotKeepPass.
    virtual void keep(const CloudPass& pass) = 0;
    // Forgetting a pass that is not kept succeeds; throws CouldNotKeepPass.
    virtual void forget() = 0;
};

} // namespace quillby
