#pragma once

#include "support/CloudModelFakes.h"

namespace quillby::test {

inline const QString work = QStringLiteral("work");
inline const QString bearText =
    QStringLiteral("A change from your AI could not reach Bear. Quillby will try again.");

// A signed-in model whose choice syncs the tag "work", with one caught note "A" that the cloud holds as it
// is, and the waits of its runs ended as they begin.
struct SyncFixture : ModelFixture {
    std::unique_ptr<CloudModel> model;

    void SetUp() override {
        defaults->setValue(QStringLiteral("cloudChoice"), CloudChoice{{work}, {}}.json());
        source->set({work}, {caughtNote(1, QStringLiteral("A"))});
        cloud->holding.notes = {{QStringLiteral("A"), QStringLiteral("mark-A"), {}}};
        model = signedInModel();
    }
    // Ends the settle pauses a run takes after listed changes, as they begin.
    bool endSettling() {
        if (sleeps.waiting() > 0 && sleeps.newest() == model->settle)
            sleeps.endNewest();
        return true;
    }
    void sync() {
        const Started run = start([&] { return model->sync(); });
        runUntil([&] { return endSettling() && run.done(); });
    }
    // Ends the wait of the repeating task, then runs until the next one has begun.
    void tick() {
        sleeps.end();
        runUntil([&] {
            return endSettling() && sleeps.waiting() == 1 && sleeps.newest() == std::chrono::seconds(5);
        });
    }
};

} // namespace quillby::test
