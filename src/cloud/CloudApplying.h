#pragma once

#include "bear/BearTool.h"
#include "cloud/CloudRecords.h"
#include "platform/Failure.h"

#include <QString>
#include <functional>
#include <memory>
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

    // `sent` holds the ids of the notes the current choice sends. Throws NotSavedFirst or the BearRefusal
    // of a Bear call, or what a hook throws. With `mayHaveLanded` (an earlier try of this change may have
    // written it before it failed or the program stopped), a change in place whose note already holds it is
    // not written again, nor credited.
    Landed apply(const CloudChange& change, const std::set<QString>& sent, bool mayHaveLanded = false) const;
    // Keeps the change as a new note tagged "duplicate" and credits it.
    Landed duplicate(const CloudChange& change) const;
    // A "create"'s text with each of its tags that the text does not mention added on a last line.
    static QString addMissingTags(const CloudChange& change);

private:
    Landed applyToSentNote(const CloudChange& change, const QString& noteID, const QString& by) const;
    // Whether the note holds the change already: an "add" whose text ends it, a "replace" whose find text is
    // gone and whose replacement is there. A note Bear cannot read holds nothing here.
    bool alreadyHolds(const CloudChange& change, const QString& noteID) const;
};

// The hooks on the program's Saver: its full pass, and the expected AI changes of its history, recorded at
// the Saver's clock. The hooks hold the Saver itself.
CloudApplying applyingWith(BearWriting& bear, const std::shared_ptr<Saver>& saver);

} // namespace quillby
