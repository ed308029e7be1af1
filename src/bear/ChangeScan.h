#pragma once

#include "bear/BearRecords.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillby {

// A note the change scan did not load because of its lock state.
struct HeldNote {
    QString id;
    // The note's lock signature at the scan.
    QString signs;
    // True while the note shows a lock sign, so its content cannot be read; false when the lock went away
    // and the unlock is not yet confirmed.
    bool cannotTell = false;
    bool operator==(const HeldNote&) const = default;
};

// What one change scan hands to the save pass.
struct ChangeScan {
    // The notes loaded in this call with their change marks, in ascending Z_PK.
    std::vector<std::pair<BearNote, QString>> loaded;
    // Notes not loaded because of their lock state, in ascending Z_PK.
    std::vector<HeldNote> held;
    // Notes whose unlock counts as confirmed now; the caller records each one.
    std::vector<HeldNote> lockGone;
    // Notes permanently deleted in Bear or no longer present, sorted.
    std::vector<QString> gone;
    // Notes due for loading that fell beyond the limit.
    int64_t remaining = 0;
    // Notes in Bear, trashed and archived ones included, permanently deleted ones not.
    int64_t count = 0;
    // Ids that more than one row holds, sorted; one row stood for each of them and the others were passed
    // over.
    std::vector<QString> passedOver;
};

// One row of the signature query.
struct SignatureRow {
    int64_t pk = 0;
    QString id;
    bool deleted = false;
    // markDigest of the mark text that SQLite built.
    QString mark;
    bool encrypted = false;
    bool hasEncryptionDate = false;
    // Any lock sign: the locked flag, a password key, an encryption key id or encrypted data.
    bool locked = false;
    // The lock signature, kept as plain text.
    QString signs;
    // ZENCRYPTEDDATA is not NULL.
    bool hasEncryptedData = false;
    // In Bear's trash.
    bool trashed = false;
    bool operator==(const SignatureRow&) const = default;
};

} // namespace quillby
