#pragma once

#include <QByteArray>
#include <QString>

// The texts the cloud-sim program prints for a person.

namespace quillby::sim {

// Every command, the change format of add-change and the options of serve.
QString helpText();

// The line printed for each sign-in code the service mails, as the demo sends no mail.
QString codeLine(const QString& email, const QString& code);

// The listing of `notes` from the service's JSON answer: one block per note.
QString heldNotesText(const QByteArray& answer, const QString& email);

} // namespace quillby::sim
