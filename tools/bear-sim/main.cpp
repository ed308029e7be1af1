#include "SimCommands.h"

#include <QCoreApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    // The path it was started by, before QCoreApplication resolves links: as Bear's tool or application it
    // is a link inside the bundle.
    const QString started = QString::fromLocal8Bit(argv[0]);
    QCoreApplication app(argc, argv);
    const QString self = started.contains(QLatin1Char('/')) ? QFileInfo(started).absoluteFilePath()
                                                            : QCoreApplication::applicationFilePath();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return quillby::runAsInvoked(self, app.arguments(), out, err);
}
