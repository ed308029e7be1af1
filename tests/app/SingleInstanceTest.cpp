#include "app/SingleInstance.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QLocalSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using test::TempHome;
using test::waitFor;
using test::writeFile;

struct Instance : ::testing::Test {
    TempHome home;
    // Member order matters: path is built from home, and server needs path.
    QString path = home.file("socket");
    int reopens = 0;
    InstanceServer server{path, [this] { ++reopens; }};
};

TEST_F(Instance, ALaterStartHandsOverAndALoginStartOnlyAsks) {
    EXPECT_FALSE(handOff(path, "reopen\n")) << "no one listens yet";
    // A socket file left by a program that ended is taken over.
    writeFile(path, "");
    ASSERT_TRUE(server.listen());
    EXPECT_TRUE(handOff(path, "reopen\n"));
    EXPECT_TRUE(waitFor([&] { return reopens == 1; })) << "reopens: " << reopens;
    EXPECT_TRUE(handOff(path, ""));
    QTest::qWait(100);
    EXPECT_EQ(reopens, 1);
}

TEST_F(Instance, PeersThatSendAnythingElseAreDropped) {
    ASSERT_TRUE(server.listen());
    for (const QByteArray& message : {QByteArray("quit\n"), QByteArray("reopen"), QByteArray("reopen now\n"),
                                      QByteArray(100, 'x') + "\nreopen\n"})
        EXPECT_TRUE(handOff(path, message)) << message.toStdString();

    // One that sends nothing and stays is cut off after a second.
    QLocalSocket silent;
    silent.connectToServer(path);
    ASSERT_TRUE(silent.waitForConnected(1000));
    EXPECT_TRUE(waitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }))
        << "state: " << silent.state();
    EXPECT_EQ(reopens, 0);
    // The server still answers after all of them.
    EXPECT_TRUE(handOff(path, "reopen\n"));
    EXPECT_TRUE(waitFor([&] { return reopens == 1; })) << "reopens: " << reopens;
}

TEST(InstanceSocket, OnePerHistoryInTheRuntimeFolder) {
    TempHome home;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const QString a = instanceSocketPath("/home/a/.local/share/com.quorvath.quillkit");
    const QString b = instanceSocketPath("/tmp/demo/.local/share/com.quorvath.quillkit");
    qputenv("XDG_RUNTIME_DIR", old);
    EXPECT_TRUE(a.startsWith(home.path() + "/com.quorvath.quillkit-")) << a.toStdString();
    // Twelve characters follow the fixed prefix.
    EXPECT_EQ(a.size(), home.path().size() + QStringLiteral("/com.quorvath.quillkit-").size() + 12);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace quillby
