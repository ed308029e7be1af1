/*
 * Hands an address to an opener and, when that reports failure, offers the address in a message
 * box to copy.
 */
#include "ui/AddressOpening.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace quillby {

bool openWithDesktop(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

bool openAddress(QWidget& from, const QUrl& address, const std::function<bool(const QUrl&)>& open) {
    // The opener's return value alone decides whether the box appears.
    if (open(address))
        return true;
    showUnopenedAddress(from, address);
    return false;
}

QMessageBox* showUnopenedAddress(QWidget& from, const QUrl& address) {
    const QString text = address.toString();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quillby"),
                                QStringLiteral("Nothing on this computer opened the address."),
                                QMessageBox::Close, from.window());
    box->setObjectName(QStringLiteral("unopenedAddress"));
    box->setInformativeText(QStringLiteral("Copy it and open it yourself:\n") + text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box->addButton(QStringLiteral("Copy"), QMessageBox::AcceptRole);
    box->setDefaultButton(copy);
    // The text is captured by value because the click comes after this function has returned.
    QObject::connect(copy, &QPushButton::clicked, box, [text] {
        QClipboard& clipboard = *QApplication::clipboard();
        clipboard.clear();
        clipboard.setText(text);
    });
    // The box deletes itself on closing, so the returned pointer holds only until then. Showing it
    // does not block: openAddress returns false while it is still open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}

} // namespace quillby
