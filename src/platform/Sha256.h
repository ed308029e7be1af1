#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

namespace quillby {

// A running SHA-256 through the system's crypto library, which uses the processor's SHA instructions where
// it has them. The same digests as QCryptographicHash, for a fraction of the time on attachment copies and
// the notes' hashes. One object belongs to one thread at a time.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The 32 bytes of the digest; call once.
    QByteArray result();

    static QByteArray hash(QByteArrayView bytes);

private:
    evp_md_ctx_st* context;
};

} // namespace quillby
