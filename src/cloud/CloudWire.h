#pragma once

#include "CloudRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillby {

// The JSON of the service's answers and of the uploaded note. Decoding is strict: unknown keys are ignored,
// a required key that is missing, null or of another JSON type makes the whole answer unreadable, and an
// optional key may be absent or null. Every decoder throws CloudRefusal::unreadable().

// The token must pass `isSendableToken`.
CloudPass decodePass(const QByteArray& data);
CloudHolding decodeHolding(const QByteArray& data);
// The object with the list under "changes".
QList<CloudChange> decodeChanges(const QByteArray& data);
// The answer of "me", its keys turned from snake case first; none when "subscription" is absent or null.
std::optional<CloudSubscription> decodeSubscriptionAnswer(const QByteArray& data);
// The object with the address under "url", which must meet `allowedAddress`.
QUrl decodePageAddress(const QByteArray& data);

QByteArray encodePass(const CloudPass& pass);
// Absent dates are left out; a date that is not finite throws CloudRefusal::said before anything is sent.
QByteArray encodeNote(const CloudNote& note);

// Whether an id can be sent as one segment of a request path, percent-encoded: not empty, not "." or "..",
// and without NUL.
bool isSendableID(const QString& id);

// Whether a sign-in token can go into a header as it is: one or more characters of visible ASCII.
bool isSendableToken(const QString& token);

// The service's refusal text: the "detail" of a JSON object as `readableDetail` shows it, or the generic
// sentence when there is none or nothing of it is left to read.
QString refusalMessage(const QByteArray& body);

// The longest refusal text shown, in UTF-16 units.
inline constexpr qsizetype refusalLength = 1000;
// A service's text as a window shows it: without control characters (line breaks and tabs become spaces),
// and when longer than `refusalLength`, cut to that length, its last character "…".
QString readableDetail(const QString& detail);

// "paid_until" → "paidUntil"; a key without underscores stays as it is.
QString camelFromSnake(const QString& key);

// An address the program may talk to or open: https, or http to a loopback address given as an IP literal.
bool allowedAddress(const QUrl& address);

} // namespace quillby
