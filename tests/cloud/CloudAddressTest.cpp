#include "CloudTesting.h"
#include "ConnectProxy.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillby;
using namespace quillby::test;

namespace {

class CloudAddresses : public testing::Test {
protected:
    // Must stay the first member, since the client takes its address and the token comes from it.
    sim::CloudSim service;
    CloudClient client{quickSetup(service.base())};
    // Signing in directly at the service leaves no entry in its log, which lets tests expect an
    // empty log although a token exists.
    QString token = service.signedIn(testEmail);
};

TEST_F(CloudAddresses, EachIdIsOneSegmentOfThePath) {
    const CloudNote note{"m", "t", "x", {}, std::nullopt, std::nullopt, false, {}};
    // Each id would go astray if put into the path as it is: "a?b" would address "a" with a query,
    // "a#b" would lose its end as a fragment, and "a/../../me" would climb out of the notes.
    // "%2E%2E" must not be decoded to two dots, while three dots are an ordinary name.
    const QString ids[] = {"a/b",        "a?b",    "a#b", "a%b", QString::fromUtf8("é x"),
                           "a/../../me", "%2E%2E", "..."};
    for (const QString& id : ids) {
        awaitTask(client.putNote(note, id, token));
        awaitTask(client.putFile("data", id, id, token));
        EXPECT_EQ(service.notes(testEmail).count(id), 1u) << id.toStdString();
        EXPECT_EQ(service.files(testEmail, id).count(id), 1u) << id.toStdString();
    }
    // As many notes as ids, so no two of them ended up at the same address.
    EXPECT_EQ(service.notes(testEmail).size(), std::size(ids));
    for (const QString& id : ids)
        awaitTask(client.deleteNote(id, token));
    EXPECT_TRUE(service.notes(testEmail).empty());
}

TEST_F(CloudAddresses, EmptyDotAndNulIdsNeverLeave) {
    const CloudRefusal refused = CloudRefusal::said(CloudClient::badIDText);
    // Percent-encoding cannot rescue these: an empty segment has nothing to encode, and "." and
    // ".." have a special meaning in a path even when encoded. The nul is appended as a QChar
    // because a C string would end at it.
    for (const QString& id :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QString("a") + QChar(0)}) {
        EXPECT_EQ(refusalOf(client.deleteNote(id, token)), refused) << id.toStdString();
        EXPECT_EQ(refusalOf(client.putNote({}, id, token)), refused) << id.toStdString();
        // The bad id is tried in each of the two places in turn, with a good one in the other.
        EXPECT_EQ(refusalOf(client.putFile("x", id, "N1", token)), refused) << id.toStdString();
        EXPECT_EQ(refusalOf(client.putFile("x", "F1", id, token)), refused) << id.toStdString();
    }
    // The refusal must come before anything is sent.
    EXPECT_TRUE(service.log().empty());
}

TEST_F(CloudAddresses, PlainHttpOnlyToALoopbackAddress) {
    const CloudRefusal refused = CloudRefusal::said(CloudClient::insecureText);
    // The service listens on 127.0.0.1; "localhost" names it, but is not an IP literal.
    const QString port = QString::number(service.port());
    // The first address has the service's real port, so a request let through by mistake could
    // reach it and show in the log. The others have a remote host, a scheme other than http, no
    // scheme, or nothing at all.
    for (const QString& base :
         QStringList{"http://localhost:" + port, "http://cloud.example", "ftp://127.0.0.1:" + port,
                     QStringLiteral("127.0.0.1"), QString()}) {
        // Making the client with such an address does not fail; each call refuses.
        CloudClient insecure(quickSetup(base));
        EXPECT_EQ(refusalOf(insecure.fetchNotes(token)), refused) << base.toStdString();
        EXPECT_EQ(refusalOf(insecure.sendCode(testEmail)), refused) << base.toStdString();
        EXPECT_EQ(refusalOf(insecure.signIn(testEmail, "1", "Mac")), refused) << base.toStdString();
    }
    EXPECT_TRUE(service.log().empty());
}

TEST_F(CloudAddresses, APaymentPageMustMeetTheSameRule) {
    struct Row {
        QByteArray body;
        bool taken;
    };
    // Any host will do with https, while http needs a loopback address. Other schemes, a relative
    // path and an empty address are turned down.
    const Row rows[] = {{R"({"url":"https://pay.example/session"})", true},
                        {R"({"url":"http://127.0.0.1:9/pay"})", true},
                        {R"({"url":"http://pay.example/session"})", false},
                        {R"({"url":"file:///usr/bin/xterm"})", false},
                        {R"({"url":"x-scheme-handler:open"})", false},
                        {R"({"url":"/pay/relative"})", false},
                        {R"({"url":""})", false}};
    for (const Row& row : rows) {
        service.clearFaults();
        service.setFault("", "", sim::CloudFault::answer(200, row.body));
        // The answer has status 200 and is well-formed JSON in every row, yet a page that breaks
        // the rule makes it count as unreadable.
        const Outcome expected = row.taken ? Outcome() : Outcome(CloudRefusal::unreadable());
        EXPECT_EQ(refusalOf(client.subscribe(CloudPlan::monthly, token)), expected) << row.body.toStdString();
        EXPECT_EQ(refusalOf(client.manageSubscription(token)), expected) << row.body.toStdString();
    }
}

// A self-signed certificate and its key, made with openssl for the given subject names.
struct Certificate {
    QString certificateFile;
    QString keyFile;
    QSslCertificate certificate() const {
        QFile file(certificateFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QSslCertificate(file.readAll());
    }
};

// The name becomes part of both file names, so certificates made in the same folder need different
// names. The alternative names are what the client compares with the address it connects to.
Certificate makeCertificate(const QTemporaryDir& folder, const QString& name, const QString& altNames) {
    const Certificate made{folder.filePath(name + ".pem"), folder.filePath(name + ".key")};
    QProcess openssl;
    // The key is written without a passphrase (-nodes), so the service can load it unattended.
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altNames, "-keyout",
                   made.keyFile, "-out", made.certificateFile});
    // Also false when openssl cannot be started, so these tests need it on the path.
    EXPECT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return made;
}

TEST(CloudTLS, OnlyATrustedCertificateForTheAddressIsTaken) {
    QTemporaryDir folder;
    const Certificate trusted = makeCertificate(folder, "trusted", "IP:127.0.0.1");
    const Certificate stranger = makeCertificate(folder, "stranger", "IP:127.0.0.1");
    const Certificate otherName = makeCertificate(folder, "othername", "DNS:cloud.example");
    struct Row {
        const char* what;
        Certificate served;
        Certificate trusted;
        Outcome outcome;
    };
    // Each refused row breaks one condition. The stranger's certificate names the right address
    // but is not among the trusted ones; the last is trusted but names another host.
    const Row rows[] = {{"trusted", trusted, trusted, std::nullopt},
                        {"not trusted", stranger, trusted, CloudRefusal::unreachable()},
                        {"for another name", otherName, otherName, CloudRefusal::unreachable()}};
    for (const Row& row : rows) {
        sim::CloudSimSetup setup;
        setup.certificateFile = row.served.certificateFile;
        setup.keyFile = row.served.keyFile;
        sim::CloudSim service(setup);
        // Makes sure the service took up the certificate, as over plain http none of the rows
        // would test anything.
        ASSERT_TRUE(service.base().startsWith("https://127.0.0.1:"));
        CloudSetup clientSetup = quickSetup(service.base());
        clientSetup.trusted = {row.trusted.certificate()};
        CloudClient client(clientSetup);
        // Obtained at the service itself, so it is there even when the client cannot connect.
        const QString token = service.signedIn(testEmail);
        EXPECT_EQ(refusalOf(client.fetchNotes(token)), row.outcome) << row.what;
        EXPECT_EQ(refusalOf(client.sendCode(testEmail)), row.outcome) << row.what;
    }
}

// An environment variable for the test's life, as the user's shell would set it.
struct Environment {
    // Only the pointer to the name is kept, so the name must outlive the object, as a literal
    // does. The destructor unsets the variable.
    Environment(const char* name, const QString& value) : name(name) { qputenv(name, value.toUtf8()); }
    ~Environment() { qunsetenv(name); }
    const char* name;
};

TEST(CloudProxy, TheEnvironmentsProxyCarriesTheRequestsUnlessNoProxyLeavesTheHostOut) {
    QTemporaryDir folder;
    const Certificate certificate = makeCertificate(folder, "service", "IP:127.0.0.1");
    sim::CloudSimSetup setup;
    setup.certificateFile = certificate.certificateFile;
    setup.keyFile = certificate.keyFile;
    sim::CloudSim service(setup);
    const QString token = service.signedIn(testEmail);
    CloudSetup clientSetup = quickSetup(service.base());
    clientSetup.trusted = {certificate.certificate()};
    ConnectProxy proxy;
    // Set before the client is made and kept to the end of the test, so the later bypass is tried
    // with the proxy still configured.
    const Environment proxied("https_proxy", proxy.address());
    {
        CloudClient client(clientSetup);
        EXPECT_EQ(refusalOf(client.fetchNotes(token)), success);
        EXPECT_EQ(refusalOf(client.sendCode(testEmail)), success);
    }
    const QString target = "127.0.0.1:" + QString::number(service.port());
    // One tunnel for each of the two requests, both to the service's address and port.
    EXPECT_EQ(proxy.tunnels(), QStringList({target, target}));
    const Environment bypassed("no_proxy", "127.0.0.1");
    CloudClient client(clientSetup);
    EXPECT_EQ(refusalOf(client.fetchNotes(token)), success);
    EXPECT_EQ(proxy.tunnels().size(), 2);
    // Two requests came through the proxy and one directly. The tunnel count staying at 2 shows
    // that the third went round it.
    EXPECT_EQ(service.log().size(), 3u);
}

TEST(CloudProxy, APlainRequestToTheServiceOnThisMachineNeverGoesThroughAProxy) {
    // Plain http is taken only because it stays on this machine: through a proxy the token would leave it
    // in the clear. This proxy refuses anything but a tunnel.
    sim::CloudSim service;
    const QString token = service.signedIn(testEmail);
    ConnectProxy proxy;
    for (const char* name : {"http_proxy", "all_proxy"}) {
        // Lives for one round only, so the second round has all_proxy set without http_proxy.
        const Environment proxied(name, proxy.address());
        CloudClient client(quickSetup(service.base()));
        EXPECT_EQ(refusalOf(client.fetchNotes(token)), success) << name;
    }
    // Both requests arrived, and the proxy saw no tunnel, so they went straight to the service.
    EXPECT_EQ(service.log().size(), 2u);
    EXPECT_TRUE(proxy.tunnels().isEmpty());
}

} // namespace
