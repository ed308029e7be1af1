#include "CloudSending.h"

#include "cloud/CloudClient.h"
#include "cloud/CloudWire.h"
#include "cloud/MainQueueHop.h"
#include "platform/BearPaths.h"
#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/SystemLog.h"

#include <QHash>
#include <QSet>
#include <cerrno>
#include <cmath>
#include <vector>

namespace quillby {

namespace {

std::optional<CloudHeld> heldEntry(const QHash<QString, CloudHeld>& held, const QString& id) {
    const auto found = held.constFind(id);
    return found == held.cend() ? std::nullopt : std::optional(*found);
}

bool isFinite(const std::optional<double>& time) {
    // A missing time passes, as it is simply left out of the upload.
    return !time || std::isfinite(*time);
}

// The size that counts for an attachment: Bear's, or the file's on disk when Bear's is unknown.
std::optional<int64_t> countedSize(const BearFile& file) {
    if (file.size > 0)
        return file.size;
    // Needs a location, which storeNote has checked by then; the result may still be unknown.
    return fileAttributes(*file.location).size;
}

// The attachment's bytes, read as the history reads them, up to the cap.
QByteArray attachmentBytes(const QString& location) {
    const std::optional<FileDescriptor> file = openBearAttachment(location);
    if (!file)
        throw PlatformError::fromErrno(ENOENT, QStringLiteral("Could not read ") + location);
    return readWholeFile(*file, location, attachmentCap);
}

} // namespace

QCoro::Task<SendTally> CloudSending::sendPass(QStringList sync, QStringList exclude, QString token,
                                              bool sendNotes,
                                              std::function<bool(const CaughtNote&)> stillChosen,
                                              std::function<void(int64_t, int64_t)> showSending) const {
    const std::vector<CaughtNote> caught = source.catchNotes(sync, exclude);
    // Each task is made in a statement of its own and then awaited: GCC 12 mishandles temporaries with
    // destructors (lambdas, copied arguments) inside the full-expression of a co_await.
    QCoro::Task<CloudHolding> listing = cloud.fetchNotes(token);
    const CloudHolding holding = co_await std::move(listing);

    // When the service lists an id again, its first entry counts.
    QHash<QString, CloudHeld> held;
    for (const CloudHeld& entry : holding.notes) {
        if (!held.contains(entry.id))
            held.insert(entry.id, entry);
    }
    QSet<QString> caughtIDs;
    for (const CaughtNote& note : caught)
        caughtIDs.insert(note.id);

    SendTally tally;
    tally.used = holding.used;
    tally.limit = holding.limit;

    // A note the service lists twice is deleted once. An id that no request can carry is passed over, so
    // that it does not keep every other note from being deleted.
    QSet<QString> deleted;
    int64_t unsendable = 0;
    for (const CloudHeld& entry : holding.notes) {
        if (caughtIDs.contains(entry.id) || deleted.contains(entry.id))
            continue;
        if (!isSendableID(entry.id)) {
            ++unsendable;
            continue;
        }
        QCoro::Task<> deletion = cloud.deleteNote(entry.id, token);
        co_await std::move(deletion);
        deleted.insert(entry.id);
        ++tally.deleted;
    }
    if (unsendable > 0)
        logCouldNot(QStringLiteral("delete %1 of the notes the cloud holds: ").arg(unsendable) +
                    CloudClient::badIDText);
    if (tally.deleted > 0) {
        QCoro::Task<CloudHolding> relisting = cloud.fetchNotes(token);
        const CloudHolding after = co_await std::move(relisting);
        tally.used = after.used;
    }
    if (!sendNotes)
        co_return tally;

    std::vector<const CaughtNote*> changed;
    std::vector<const CaughtNote*> waiting;
    for (const CaughtNote& note : caught) {
        const auto entry = held.constFind(note.id);
        if (entry == held.cend()) {
            changed.push_back(&note);
        } else if (entry->mark == waitingPrefix + note.mark) {
            waiting.push_back(&note);
        } else if (entry->mark != note.mark) {
            changed.push_back(&note);
        }
    }

    const int64_t count = int64_t(changed.size());
    for (int64_t i = 0; i < count; ++i) {
        const CaughtNote note = *changed[size_t(i)];
        QCoro::Task<> report = onMainQueue([showSending, i, count] { showSending(i, count); });
        co_await std::move(report);
        QCoro::Task<> offering = sendIfChosen(note, heldEntry(held, note.id), token, tally, stillChosen);
        co_await std::move(offering);
    }
    QCoro::Task<> cleared = onMainQueue([showSending, count] { showSending(count, count); });
    co_await std::move(cleared);

    for (const CaughtNote* waitingNote : waiting) {
        const CaughtNote& note = *waitingNote;
        QCoro::Task<> offering = sendIfChosen(note, heldEntry(held, note.id), token, tally, stillChosen);
        co_await std::move(offering);
    }
    co_return tally;
}

QCoro::Task<> CloudSending::sendIfChosen(CaughtNote note, std::optional<CloudHeld> held, QString token,
                                         SendTally& tally,
                                         std::function<bool(const CaughtNote&)> stillChosen) const {
    // The choice may have changed since the notes were caught, so it is asked again just before
    // each note.
    QCoro::Task<bool> asking = onMainQueue([stillChosen, note] { return stillChosen(note); });
    const bool still = co_await std::move(asking);
    if (!still)
        co_return;
    QCoro::Task<> sending = sendNote(std::move(note), std::move(held), std::move(token), tally);
    co_await std::move(sending);
}

QCoro::Task<> CloudSending::sendNote(CaughtNote note, std::optional<CloudHeld> held, QString token,
                                     SendTally& tally) const {
    try {
        QCoro::Task<> storing = storeNote(std::move(note), std::move(held), std::move(token), tally);
        co_await std::move(storing);
    } catch (const CloudRefusal& refusal) {
        // A plain refusal concerns this note alone and is counted. The other kinds would meet the
        // next notes too, so they end the pass.
        if (refusal.kind != CloudRefusal::Kind::said)
            throw;
        ++tally.failed;
    } catch (const PlatformError& error) {
        // Only reading an attachment raises one here: the file went, or something else stands in its place.
        if (error.domain != PlatformError::posixDomain)
            throw;
        ++tally.failed;
    }
}

QCoro::Task<> CloudSending::storeNote(CaughtNote note, std::optional<CloudHeld> held, QString token,
                                      SendTally& tally) const {
    const std::optional<RereadNote> again = source.rereadNote(note.key);
    // The catch may be old by now: a row key that another note took, or tags changed since, and the note
    // may no longer be chosen at all. Its new mark brings it to the next pass, caught afresh.
    if (!again || again->note.id != note.id || again->tags != note.tags)
        co_return;
    const BearNote* const bear = &again->note;
    if (!bear->text || bear->locked)
        co_return;
    // Bear's database can hold an infinite date, which no JSON number carries: the note cannot be
    // stored, and it must not stop the notes after it on every pass.
    if (!isFinite(bear->created) || !isFinite(bear->modified)) {
        ++tally.failed;
        co_return;
    }

    QList<CloudNote::File> files;
    int64_t leftOut = 0;
    bool uploaded = false;
    for (const BearFile& file : bear->files) {
        if (file.size > attachmentCap || !file.location)
            continue;
        if (held && held->files.contains(file.id)) {
            files.append({file.id, file.filename});
            continue;
        }
        const std::optional<int64_t> size = countedSize(file);
        if (size && *size > attachmentCap)
            continue;
        // A total past what 64 bits hold does not fit either.
        int64_t total = 0;
        if (__builtin_add_overflow(tally.used, size.value_or(0), &total) || total > tally.limit) {
            ++leftOut;
            continue;
        }
        QByteArray bytes;
        try {
            bytes = attachmentBytes(*file.location);
        } catch (const PlatformError& error) {
            // The file grew past the cap since Bear measured it: it stays out, as one not on this Mac would,
            // and the note goes without it.
            if (error.domain != PlatformError::posixDomain || error.code != EFBIG)
                throw;
            logCouldNot(QStringLiteral("send an attachment larger than the cloud takes: ") +
                        error.description());
            continue;
        }
        try {
            QCoro::Task<> upload = cloud.putFile(std::move(bytes), file.id, bear->id, token);
            co_await std::move(upload);
        } catch (const CloudRefusal& refusal) {
            if (refusal.kind != CloudRefusal::Kind::full)
                throw;
            ++leftOut;
            continue;
        }
        tally.used = total;
        files.append({file.id, file.filename});
        uploaded = true;
    }

    tally.left += leftOut;
    const QString mark = leftOut > 0 ? waitingPrefix + note.mark : note.mark;
    if (held && held->mark == mark && !uploaded)
        co_return;

    CloudNote cloudNote{mark,          bear->title,    *bear->text,    note.tags,
                        bear->created, bear->modified, bear->archived, files};
    QCoro::Task<> storing = cloud.putNote(std::move(cloudNote), bear->id, token);
    co_await std::move(storing);
    ++tally.sent;
}

} // namespace quillby
