#pragma once

#include "bear/BearTool.h"
#include "cloud/CloudRecords.h"
#include "platform/Failure.h"
#include "platform/Time.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace quillby {

class Saver;

// The history could not be brought level with Bear, so nothing was written.
class NotSavedFirst : public Failure {
public:
    QString description() const override;
};

// Writes one change an AI made at the cloud service into Bear. Synchronous: `apply` blocks its thread
// while the save pass and each run of Bear's tool last, so it runs in a background task, never on the main
// thread; the hooks are called on that thread. Holds no state of its own between calls.
struct CloudApplying {
    enum class Landed { inPlace, newNote, duplicate };

    BearWriting& bear;
    // Runs a full save pass; true when the history is then level with Bear.
    std::function<bool()> saveFirst;
    // The next saved version of the note comes from the named AI.
    std::function<void(const QString& noteID, const QString& name)> expect;
    // Takes back a credit given to a note that the change then did not reach.
    std::function<void(const QString& noteID)> withdraw;
    // The id of a note Bear made at or after the time whose text is exactly the text, if there is one.
    // Reads Bear's database; throws its SQLiteError.
    std::function<std::optional<QString>(const QString& text, Seconds since)> findMade;

    // How one call ended, for the caller's record of changes that may have landed.
    struct Try {
        // A write into Bear was under way when the call failed: one whose tool gave no readable answer
        // may have landed.
        bool writing = false;
    };

    // `sent` holds the ids of the notes the current choice sends. Throws NotSavedFirst or the BearRefusal
    // of a Bear call, or what a hook throws. `triedSince` is set when an earlier try of this change, begun
    // then, may have written it before it failed or the program stopped: a note the change would make is
    // looked for among the notes Bear made since, and a change in place whose note already holds it is not
    // written again; neither is credited. `attempt`, when given, tells how the call ended.
    Landed apply(const CloudChange& change, const std::set<QString>& sent,
                 std::optional<Seconds> triedSince = std::nullopt, Try* attempt = nullptr) const;
    // Keeps the change as a new note tagged "duplicate" and credits it; with `triedSince`, as `apply`.
    Landed duplicate(const CloudChange& change, std::optional<Seconds> triedSince = std::nullopt,
                     Try* attempt = nullptr) const;
    // A "create"'s text with each of its tags that the text does not mention added on a last line.
    static QString addMissingTags(const CloudChange& change);
    // The text of the duplicate note: the change's result, else what the change meant to do, in words.
    static QString duplicateText(const CloudChange& change);

private:
    Landed applyToSentNote(const CloudChange& change, const QString& noteID, const QString& by,
                           std::optional<Seconds> triedSince, Try& attempt) const;
    // Makes a note of the text unless an earlier try made it; credits only a note made now.
    std::optional<QString> createOnce(const QString& text, std::optional<Seconds> triedSince,
                                      Try& attempt) const;
    // Whether the note holds the change already: an "add" whose text ends it as Bear adds a text, a
    // "replace" whose find text is gone and whose replacement is there. A note Bear cannot read holds
    // nothing here.
    bool alreadyHolds(const CloudChange& change, const QString& noteID) const;
};

// The hooks on the program's Saver: its full pass, and the expected AI changes of its history, recorded at
// the Saver's clock. The hooks hold the Saver itself.
CloudApplying applyingWith(BearWriting& bear, const std::shared_ptr<Saver>& saver);

} // namespace quillby
