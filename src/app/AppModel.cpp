/*
 * Keeps the main window's state and tells its listeners when it changes. Setters and operations
 * pass their values through publish(), which emits changed only for a real difference. start()
 * brings the store, go() switches the place and loads what it lists, and refresh() reads the
 * Activity figures. Opening a note fills the history model first and then raises the flag that
 * puts its page over the place.
 */
#include "AppModel.h"

#include "app/StatusText.h"
#include "platform/Failure.h"
#include "store/HistoryStore.h"

#include <QLocale>

namespace quillby {

namespace {

// "1 note", "12,345 notes": the count in the locale's grouping.
QString counted(int64_t count, const QString& one, const QString& many) {
    // Only exactly 1 takes the singular; 0 goes the same way as larger counts and reads "0 notes"
    // in English.
    return count == 1 ? QStringLiteral("1 ") + one : QLocale().toString(qint64(count)) + u' ' + many;
}

} // namespace

AppModel::AppModel(QObject* parent) : AppModel(CloudModel::Parts::standard(), parent) {}

AppModel::AppModel(CloudModel::Parts cloudParts, QObject* parent)
    : QObject(parent), cloud_(std::make_unique<CloudModel>(std::move(cloudParts))) {}

AppModel::~AppModel() = default;

// The signal is emitted at once, so a direct listener runs between two publish() calls and can see
// the first value new and the second still old. Both arguments must have the same type T, which is
// why refresh() wraps its problem text in an optional.
template <typename T> void AppModel::publish(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void AppModel::setNoteIsOpen(bool value) {
    publish(noteIsOpen_, value);
}

void AppModel::setSaving(SavingState state) {
    publish(saving_, std::move(state));
}

// The store is set before go(), which loads from it. Without a place the current one is loaded
// again, and an open note is closed either way.
void AppModel::start(std::shared_ptr<HistoryStore> store, std::optional<AppPlace> place) {
    store_ = std::move(store);
    go(place.value_or(place_));
}

void AppModel::go(AppPlace place) {
    publish(place_, place);
    // Closed before the loading below, so the refresh() for the Activity page does not also reload
    // the history page being left.
    publish(noteIsOpen_, false);
    if (!store_)
        return;
    switch (place) {
    case AppPlace::activity:
        refresh();
        break;
    case AppPlace::allNotes:
        showList(notes_, NotePlace::inBear);
        break;
    case AppPlace::trashedNotes:
        showList(trashed_, NotePlace::noLongerInBear);
        break;
    case AppPlace::cloudSync:
    case AppPlace::howItWorks:
        break;
    }
}

void AppModel::showList(FindNoteModel& list, NotePlace notePlace) {
    list.setStore(store_);
    list.setPlace(notePlace);
    // Clearing a search reloads by itself; the reload after it then reads what the history holds now.
    list.setSearch(QString());
    list.reload();
}

void AppModel::refresh() {
    if (!store_)
        return;
    // The history page shows its own failures.
    if (noteIsOpen_ && history_.note())
        history_.load(history_.note()->id);
    // Each value is published as soon as it is read: if versionsChangedSince() throws, the new
    // counts stand beside the old days. The problem is cleared only after the last read has
    // succeeded.
    try {
        // Both counts under one hold of the store's lock, which counts() takes itself.
        const HistoryStore::Counts counts = store_->counts();
        publish(notesKept_, counts.notes);
        publish(versionsKept_, counts.versions);
        publish(lastSaved_, store_->lastSavedAt());
        // The span is 14 × 86,400 = 1,209,600 seconds back from now, not from a midnight, so the
        // oldest day may be listed only in part.
        const auto recent = store_->versionsChangedSince(clock() - activitySeconds);
        publish(days_, groupActivity(recent, calendar()));
        publish(problem_, std::optional<QString>());
    } catch (const std::exception& error) {
        publish(problem_, std::optional(describe(error)));
    }
}

QString AppModel::statusLine() const {
    // The texts below serve only the states for which statusText() gives none.
    if (auto text = statusText(saving_))
        return *text;
    if (saving_.is(SavingState::Kind::cannotReadBear))
        return QStringLiteral("Can\u2019t read your Bear notes");
    return QStringLiteral("Looking at your Bear notes");
}

std::optional<QString> AppModel::keptLine() const {
    if (versionsKept_ < 1)
        return std::nullopt;
    return counted(notesKept_, QStringLiteral("note"), QStringLiteral("notes")) + QStringLiteral(" and ") +
           counted(versionsKept_, QStringLiteral("version"), QStringLiteral("versions")) +
           QStringLiteral(" kept on this computer.") + (lastSaved_ ? lastSavedText(*lastSaved_) : QString());
}

QString AppModel::lastSavedText(Seconds date) const {
    return QStringLiteral(" Last change saved ") + dayAndTimeLabel(date, clock(), calendar()) + u'.';
}

void AppModel::openNote(const NoteSummary& note) {
    if (!store_)
        return;
    // The history model holds its note before the flag is published, so a listener that hears of
    // the open note already finds it there.
    history_.open(note.id, store_);
    publish(noteIsOpen_, true);
}

void AppModel::openChange(const DayChange& change) {
    if (!store_)
        return;
    history_.open(change.noteID, store_);
    // The row stands for the note's newest version of its day, which may be older than its newest.
    history_.pick(change.newest);
    publish(noteIsOpen_, true);
}

} // namespace quillby
