#include "Sha256.h"

#include <new>
#include <openssl/evp.h>

namespace quillby {

namespace {

// Fetched once: looking the algorithm up again for every digest would cost more than hashing a short text.
const EVP_MD* sha256() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

} // namespace

Sha256::Sha256() : context(EVP_MD_CTX_new()) {
    if (!context || !sha256() || EVP_DigestInit_ex(context, sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context);
}

void Sha256::addData(QByteArrayView bytes) {
    if (!bytes.isEmpty())
        EVP_DigestUpdate(context, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result() {
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &length);
    return digest;
}

QByteArray Sha256::hash(QByteArrayView bytes) {
    Sha256 digest;
    digest.addData(bytes);
    return digest.result();
}

} // namespace quillby
