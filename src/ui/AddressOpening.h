#pragma once

#include <QUrl>
#include <functional>

class QMessageBox;
class QWidget;

namespace quillby {

// Hands an address to the desktop (a browser, a file manager); answers whether something took it.
bool openWithDesktop(const QUrl& address);

// Opens the address; when nothing takes it, says so in a small window over `from`'s window, with the address
// and a Copy button, instead of leaving the press without an answer. Answers whether it opened. Main thread.
bool openAddress(QWidget& from, const QUrl& address,
                 const std::function<bool(const QUrl&)>& open = openWithDesktop);

// The window that says an address did not open: not modal, gone once closed. Its Copy button clears the
// clipboard, puts the address on it as plain text, and closes the window.
QMessageBox* showUnopenedAddress(QWidget& from, const QUrl& address);

} // namespace quillby
