/*
 * Keeps the state behind a note's history page and derives from it what the page shows. Opening a
 * note reads its summary and days from the store and then picks the newest version; picking reads
 * that version and the one listed below it, the pair that the change marks compare. The setters go
 * through publish, so a value that stays equal sends no signal. Predicates, rows and marks are
 * worked out from the published values when asked for, and of these the marks alone are cached.
 * Until open has set a store, load does nothing and a pick gives no content.
 */
#include "HistoryModel.h"

#include "history/NoteChanges.h"
#include "platform/Failure.h"
#include "platform/UserDefaults.h"
#include "store/HistoryStore.h"
#include "ui/UnicodeText.h"

#include <QTimer>
#include <algorithm>

namespace quillby {

HistoryModel::HistoryModel(QObject* parent)
    : QObject(parent), showsChanges_(boolDefault(showsChangesKey).value_or(true)),
      work_(std::make_shared<SerialQueue>(QStringLiteral("com.quorvath.quillkit.restore"),
                                          QThread::HighPriority)) {
    // The model is the context object of the timer, so a notice timer still pending when the model
    // is destroyed does not fire. The 8.0 of noticeSeconds becomes 8000 milliseconds.
    noticeTimer = [this](double seconds, std::function<void()> fire) {
        QTimer::singleShot(int(seconds * 1000.0), Qt::PreciseTimer, this, std::move(fire));
    };
}

HistoryModel::~HistoryModel() = default;

void HistoryModel::setShowsChanges(bool value) {
    setBoolDefault(showsChangesKey, value);
    publish(showsChanges_, value);
}

void HistoryModel::setPicked(std::optional<int64_t> versionID) {
    if (publish(picked_, versionID))
        loadPicked();
}

void HistoryModel::setSavingIsLevel(bool value) {
    publish(savingIsLevel_, value);
}

void HistoryModel::setNotice(std::optional<RestoreNotice> notice) {
    publish(notice_, std::move(notice));
}

void HistoryModel::setContentAndBefore(std::optional<VersionContent> content, std::optional<QString> before) {
    // Reset first: observers told of the change may read the marking at once.
    if (content != content_ || before != before_)
        marking_.reset();
    publish(content_, std::move(content));
    publish(before_, std::move(before));
}

// Relies on days, and the versions within a day, being listed newest first. Empty for a note
// without versions.
std::optional<int64_t> HistoryModel::newestVersionID() const {
    if (days_.empty() || days_.front().versions.empty())
        return std::nullopt;
    return days_.front().versions.front().id;
}

void HistoryModel::open(const QString& noteID, std::shared_ptr<HistoryStore> store) {
    store_ = std::move(store);
    publish(note_, std::optional<NoteSummary>());
    publish(days_, std::vector<VersionDay>());
    publish(opened_, std::set<int64_t>());
    // Clearing the pick first makes the pick at the end count as a change, so the content is read
    // again even when the same note is reopened and its newest id is the same. If load fails, the
    // days stay empty, that last call changes nothing, and the problem load published stays
    // visible.
    setPicked(std::nullopt);
    setNotice(std::nullopt);
    load(noteID);
    setPicked(newestVersionID());
}

void HistoryModel::pick(int64_t versionID) {
    if (notice_ && notice_->isFailure())
        setNotice(std::nullopt);
    setPicked(versionID);
}

void HistoryModel::load(const QString& noteID) {
    if (!store_)
        return;
    try {
        // Both reads before either shows: a failed one leaves the note and its days as they were.
        auto note = store_->noteSummary(noteID);
        auto days = groupByDay(store_->versionsOfNote(noteID), calendar());
        publish(note_, std::move(note));
        publish(days_, std::move(days));
        publish(problem_, std::optional<QString>());
    } catch (const std::exception& error) {
        publish(problem_, std::optional(describe(error)));
    }
}

void HistoryModel::loadPicked() {
    if (!store_ || !picked_) {
        setContentAndBefore(std::nullopt, std::nullopt);
        return;
    }
    try {
        auto content = store_->versionContent(*picked_);
        std::optional<QString> before;
        std::vector<int64_t> ids;
        // The days are joined into one list so that the version below may lie in an earlier day.
        // With days {9, 8} and {5}, picking 8 compares against 5, and picking 5 leaves nothing to
        // compare against.
        for (const VersionDay& day : days_)
            for (const VersionSummary& version : day.versions)
                ids.push_back(version.id);
        const auto at = std::find(ids.begin(), ids.end(), *picked_);
        if (at != ids.end() && std::next(at) != ids.end())
            if (auto older = store_->versionContent(*std::next(at)))
                before = older->text;
        setContentAndBefore(std::move(content), std::move(before));
        publish(problem_, std::optional<QString>());
    } catch (const std::exception& error) {
        // Content goes too, so the page does not keep the text of the version picked earlier
        // beside the new problem.
        setContentAndBefore(std::nullopt, std::nullopt);
        publish(problem_, std::optional(describe(error)));
    }
}

bool HistoryModel::isInBear() const {
    return note_ && !note_->trashed && !note_->gone;
}

bool HistoryModel::showsNow() const {
    return isInBear() && savingIsLevel_;
}

bool HistoryModel::nowIsPicked() const {
    // The test of picked_ matters: without it, no pick and no versions would be two empty
    // optionals, which compare equal.
    return showsNow() && picked_ && picked_ == newestVersionID();
}

// Does not look at restoring_: run refuses a second job itself.
bool HistoryModel::canRestore() const {
    return isInBear() && restorer && content_ && !nowIsPicked();
}

bool HistoryModel::canPutBack() const {
    return note_ && putter && content_ && (note_->trashed || note_->gone);
}

bool HistoryModel::canShowChanges() const {
    return before_ && content_ && content_->text;
}

// Empty when changes are switched off, when the picked version has no text, and for the oldest
// version, which has no text before it.
std::optional<QString> HistoryModel::changesBase() const {
    if (showsChanges_ && content_ && content_->text)
        return before_;
    return std::nullopt;
}

// Callers must first see that changesBase has a value, because both optionals are dereferenced
// here. The result is kept until setContentAndBefore resets it.
const HistoryModel::Marking& HistoryModel::marking() const {
    if (!marking_) {
        const QString& text = *content_->text;
        const QString& base = *before_;
        // markChanges gives such texts back unmarked, which would read as a change of spacing only.
        const bool compared = text.count(u'\n') < changeLineLimit && base.count(u'\n') < changeLineLimit;
        marking_ = Marking{compared ? markChanges(text, base) : text, compared};
    }
    return *marking_;
}

std::optional<QString> HistoryModel::markedText() const {
    if (!changesBase())
        return std::nullopt;
    return marking().text;
}

std::optional<QString> HistoryModel::spacingOnlyNote() const {
    const auto base = changesBase();
    // Texts that differ only in how their characters are composed are the same text.
    if (!base || canonicallyEqual(*content_->text, *base))
        return std::nullopt;
    const Marking& marked = marking();
    // Marked text equal to the plain text means that no mark was placed although the two texts
    // differ.
    if (marked.compared && marked.text == *content_->text)
        return spacingOnlyText;
    return std::nullopt;
}

std::vector<HistoryRow> HistoryModel::rows() const {
    std::vector<HistoryRow> rows;
    // A copy, because the version shown as the row for now is taken out of its day below. If it
    // was that day's sole version, the day is left empty and its heading is skipped.
    std::vector<VersionDay> days = days_;
    if (showsNow() && !days.empty() && !days.front().versions.empty()) {
        auto& newestDay = days.front().versions;
        rows.push_back(HistoryRow::now(newestDay.front()));
        newestDay.erase(newestDay.begin());
    }
    for (const VersionDay& day : days) {
        if (day.versions.empty())
            continue;
        rows.push_back(HistoryRow::day(day.day));
        for (VersionRun& run : splitIntoRuns(day.versions, runGap)) {
            if (run.versions.size() == 1) {
                rows.push_back(HistoryRow::version(run.versions.front(), false));
                continue;
            }
            const bool open = opened_.contains(run.identity()) || (picked_ && run.contains(*picked_));
            // Copied before the run is moved into its row, as the members are still needed after
            // that. A closed run adds no member rows.
            const std::vector<VersionSummary> members = open ? run.versions : std::vector<VersionSummary>();
            rows.push_back(HistoryRow::run(std::move(run), open));
            for (const VersionSummary& member : members)
                rows.push_back(HistoryRow::version(member, true));
        }
    }
    return rows;
}

void HistoryModel::toggleRun(const VersionRun& run) {
    std::set<int64_t> opened = opened_;
    // A run found in the set is taken out, which closes it unless it holds the picked version.
    if (opened.erase(run.identity()) == 0) {
        // A run that holds the picked version is shown open anyway.
        if (picked_ && run.contains(*picked_))
            return;
        opened.insert(run.identity());
    }
    publish(opened_, std::move(opened));
}

void HistoryModel::move(int offset) {
    if (!picked_)
        return;
    std::vector<int64_t> ids;
    for (const HistoryRow& row : rows())
        if (const auto id = row.versionID())
            ids.push_back(*id);
    const auto at = std::find(ids.begin(), ids.end(), *picked_);
    if (at == ids.end())
        return;
    // Counts over the rows that carry a version, so members of closed runs are stepped over. With
    // ids 9, 8, 5 and 8 picked, an offset of 1 picks 5, while 2 lands past the end and changes
    // nothing.
    const auto target = (at - ids.begin()) + qsizetype(offset);
    if (target >= 0 && target < qsizetype(ids.size()))
        pick(ids[size_t(target)]);
}

} // namespace quillby
