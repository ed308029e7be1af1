#pragma once

#include "support/ViewActions.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace quillby::test {

inline QString toneName(Appearance appearance) {
    return appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Saves a picture of a widget in the build tree's screenshots folder, for a person to look at.
inline void writeScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(QUILLBY_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    settle();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
}

} // namespace quillby::test
