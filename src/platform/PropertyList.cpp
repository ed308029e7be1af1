/*
 * Reads a whole property list file into memory, has libplist parse it and copies the parsed tree
 * into Qt values, so the result holds no pointer into that tree. readPropertyList owns the root
 * node and hands it to toVariant, which picks the Qt type by node type. Dictionaries and arrays
 * recurse through toVariant, so the call depth follows the nesting of the file. A node type
 * without a case becomes an invalid QVariant, which is still a present result, unlike the nullopt
 * for a file that cannot be read or parsed.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace quillby {

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr qint64 plistEpochOffset = 978307200;

// plist_free releases a node together with its children, so only the root may be wrapped in this;
// the nodes met on the way down are borrowed.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

QVariant toVariant(plist_t node);

QVariantMap dictionary(plist_t node) {
    QVariantMap result;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // A null value marks the end of the dictionary. The key is a copy that libplist allocates
        // for the caller, hence the free on both paths.
        if (!value) {
            std::free(key);
            break;
        }
        result.insert(QString::fromUtf8(key), toVariant(value));
        std::free(key);
    }
    std::free(iterator);
    return result;
}

QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionary(node);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return quint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The 64-bit offset makes the whole sum 64-bit, so the milliseconds do not overflow the
        // 32-bit parts. Stored seconds 1 and microseconds 250999 give 978307201 * 1000 + 250 =
        // 978307201250.
        return QDateTime::fromMSecsSinceEpoch((plistEpochOffset + seconds) * 1000 + microseconds / 1000,
                                              Qt::UTC);
    }
    default:
        return {};
    }
}

} // namespace

std::optional<QVariant> readPropertyList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // libplist takes the length as 32 bits, so a larger file is refused here rather than cut short
    // by the cast below.
    if (bytes.isEmpty() || bytes.size() > qsizetype(UINT32_MAX))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &parsed);
    if (!parsed)
        return std::nullopt;
    const std::unique_ptr<void, PlistFree> root(parsed);
    return toVariant(root.get());
}

} // namespace quillby
