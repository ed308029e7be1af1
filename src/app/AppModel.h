#pragma once

#include "app/Activity.h"
#include "app/AppPlace.h"
#include "bear/SavingState.h"
#include "cloud/CloudModel.h"
#include "history/FindNoteModel.h"
#include "history/HistoryModel.h"
#include "platform/Time.h"
#include "ui/DateLabels.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillby {

class HistoryStore;

// The main window: which place it shows, whether a note's history is open over it, the Activity page's
// figures and days, and the models of the pages it hosts. Lives on the main thread, where every operation
// runs and reads the history; `changed` follows every change of a published value. Each read of the
// history takes the store's lock, so the main thread waits while a save pass holds it.
class AppModel : public QObject {
    Q_OBJECT

public:
    // The Activity page lists the versions changed within these many plain seconds before now.
    static constexpr double activitySeconds = 14 * 24 * 3600.0;

    // With the program's own cloud sync.
    explicit AppModel(QObject* parent = nullptr);
    // With a cloud model on these collaborators, so that tests reach no secret store and no service.
    explicit AppModel(CloudModel::Parts cloudParts, QObject* parent = nullptr);
    ~AppModel() override;

    // Published values.
    AppPlace place() const { return place_; }
    bool noteIsOpen() const { return noteIsOpen_; }
    // The menu's history item opens the page of the note it put into `history`.
    void setNoteIsOpen(bool value);
    const std::vector<ActivityDay>& days() const { return days_; }
    int64_t notesKept() const { return notesKept_; }
    int64_t versionsKept() const { return versionsKept_; }
    const std::optional<Seconds>& lastSaved() const { return lastSaved_; }
    const std::optional<QString>& problem() const { return problem_; }
    const SavingState& saving() const { return saving_; }
    // Written by the main-window keeper with each state the saver publishes.
    void setSaving(SavingState state);

    HistoryModel& history() { return history_; }
    FindNoteModel& notes() { return notes_; }
    FindNoteModel& trashed() { return trashed_; }
    // The one model of cloud sync, for the whole run.
    CloudModel& cloud() { return *cloud_; }
    // The open history, none until the first start. A store the saver has since replaced stays usable
    // while this holds it.
    const std::shared_ptr<HistoryStore>& store() const { return store_; }

    // Run by the Activity page's "See why"; empty until the main-window keeper sets it.
    std::function<void()> seeWhy;
    // Injected so that tests fix the moment and the calendar.
    std::function<Seconds()> clock = currentTime;
    std::function<Calendar()> calendar = Calendar::current;

    // Takes the open history and goes to the place, or stays where it is when none is given.
    void start(std::shared_ptr<HistoryStore> store, std::optional<AppPlace> place);
    // Shows the place with the history page closed, and loads what it lists; without a store it only
    // switches.
    void go(AppPlace place);
    // Reads the Activity page's figures and days again; a failed read ends it and sets `problem`, keeping
    // what it had not read yet. Does nothing without a store.
    void refresh();

    // The Activity page's status line; never empty.
    QString statusLine() const;
    // "2 notes and 1,234 versions kept on this computer." and the saved-time text; none for an empty history.
    std::optional<QString> keptLine() const;
    // " Last change saved today at 9:41 AM."
    QString lastSavedText(Seconds date) const;

    // Opens the history page of a note picked in a list, at its newest version.
    void openNote(const NoteSummary& note);
    // Opens the history page of an Activity row at the version the row stands for.
    void openChange(const DayChange& change);

Q_SIGNALS:
    void changed();

private:
    template <typename T> void publish(T& field, T value);
    void showList(FindNoteModel& list, NotePlace notePlace);

    AppPlace place_ = AppPlace::activity;
    bool noteIsOpen_ = false;
    std::vector<ActivityDay> days_;
    int64_t notesKept_ = 0;
    int64_t versionsKept_ = 0;
    std::optional<Seconds> lastSaved_;
    std::optional<QString> problem_;
    SavingState saving_;

    HistoryModel history_;
    FindNoteModel notes_;
    FindNoteModel trashed_;
    std::unique_ptr<CloudModel> cloud_;
    std::shared_ptr<HistoryStore> store_;
};

} // namespace quillby
