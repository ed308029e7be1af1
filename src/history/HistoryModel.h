#pragma once

#include "bear/RestoreOutcome.h"
#include "history/RestoreNotice.h"
#include "history/VersionList.h"
#include "platform/SerialQueue.h"
#include "store/HistoryRecords.h"
#include "ui/DateLabels.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillby {

class HistoryStore;

// The history page of one note: its versions by day, the picked version with the one before it, the
// switches the page follows, and restoring into Bear. Lives on the main thread; `changed` follows every
// change of a published value.
class HistoryModel : public QObject {
    Q_OBJECT

public:
    // Writes a version, by id, back into Bear; blocks for the whole operation. Runs on `work` only.
    using Callback = std::function<RestoreOutcome(int64_t versionID)>;
    // Runs `fire` on the main thread after `seconds`.
    using Timer = std::function<void(double seconds, std::function<void()> fire)>;

    static inline const QString showsChangesKey = QStringLiteral("showsChanges");
    static inline const QString spacingOnlyText = QStringLiteral("Only spacing changed");
    static constexpr double noticeSeconds = 8.0;

    explicit HistoryModel(QObject* parent = nullptr);
    ~HistoryModel() override;

    // Published values.
    const std::optional<NoteSummary>& note() const { return note_; }
    const std::vector<VersionDay>& days() const { return days_; }
    const std::optional<VersionContent>& content() const { return content_; }
    const std::optional<QString>& problem() const { return problem_; }
    const std::optional<QString>& before() const { return before_; }
    bool showsChanges() const { return showsChanges_; }
    // Also stores the value under "showsChanges", even when it is unchanged.
    void setShowsChanges(bool value);
    std::optional<int64_t> picked() const { return picked_; }
    // A different value loads the picked version and the one listed below it.
    void setPicked(std::optional<int64_t> versionID);
    const std::set<int64_t>& opened() const { return opened_; }
    bool savingIsLevel() const { return savingIsLevel_; }
    void setSavingIsLevel(bool value);
    const std::optional<RestoreNotice>& notice() const { return notice_; }
    bool restoring() const { return restoring_; }

    // Set by the main-window keeper; empty until then.
    Callback restorer;
    Callback putter;
    // Injected so that tests fix the moment, the calendar and the notice timer.
    std::function<Seconds()> clock = currentTime;
    std::function<Calendar()> calendar = Calendar::current;
    Timer noticeTimer;

    const std::shared_ptr<HistoryStore>& store() const { return store_; }
    int noticeCount() const { return noticeCount_; }
    SerialQueue& work() const { return *work_; }

    void open(const QString& noteID, std::shared_ptr<HistoryStore> store);
    void pick(int64_t versionID);
    void load(const QString& noteID);

    bool showsNow() const;
    bool nowIsPicked() const;
    bool canRestore() const;
    bool canPutBack() const;
    bool canShowChanges() const;
    std::optional<QString> changesBase() const;
    std::optional<QString> spacingOnlyNote() const;
    // The picked text with the marks of what it changed against changesBase; absent when changesBase is.
    // Computed once per pair of texts, for spacingOnlyNote and the text view alike.
    std::optional<QString> markedText() const;

    std::vector<HistoryRow> rows() const;
    void toggleRun(const VersionRun& run);
    void move(int offset);

    // Restoring; see HistoryModelRestore.cpp.
    void restore();
    void putBack();
    // Restores the version that was newest before the restore of the current notice.
    void undo();

Q_SIGNALS:
    void changed();

private:
    friend class HistoryModelTestPeer;

    // The work of a restore, put back or undo, and what it finishes with.
    struct Job {
        Callback callback;
        int64_t versionID = 0;
        QString moment; // empty for an undo
        RestoreNotice::Action action = RestoreNotice::Action::restore;
        QString noteID; // the note it writes into
    };

    // Publishes `restoring` and runs the job on `work`; `finish` follows on the main thread.
    void begin(Job job);
    void finish(const RestoreOutcome& outcome, const Job& job);
    void show(const RestoreNotice& notice);
    void loadPicked();
    void run(bool allowed, const Callback& callback, bool putBack);
    std::optional<int64_t> newestVersionID() const;
    bool isInBear() const;

    // Sets a published value and announces it; false when it already had that value.
    template <typename T> bool publish(T& field, T value) {
        if (field == value)
            return false;
        field = std::move(value);
        Q_EMIT changed();
        return true;
    }
    void setContentAndBefore(std::optional<VersionContent> content, std::optional<QString> before);
    void setNotice(std::optional<RestoreNotice> notice);

    std::optional<NoteSummary> note_;
    std::vector<VersionDay> days_;
    std::optional<VersionContent> content_;
    std::optional<QString> problem_;
    std::optional<QString> before_;
    bool showsChanges_ = true;
    std::optional<int64_t> picked_;
    std::set<int64_t> opened_;
    bool savingIsLevel_ = false;
    std::optional<RestoreNotice> notice_;
    bool restoring_ = false;

    std::shared_ptr<HistoryStore> store_;
    int noticeCount_ = 0;
    // Shared with running jobs, so that letting the model go never waits for Bear.
    std::shared_ptr<SerialQueue> work_;

    // markChanges of the picked text against before, made on first need after either changed.
    struct Marking {
        QString text;
        bool compared = false; // false when a text was too long to compare
    };
    const Marking& marking() const;
    mutable std::optional<Marking> marking_;
};

} // namespace quillby
