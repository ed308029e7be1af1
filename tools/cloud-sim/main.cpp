// cloud-sim: the simulated cloud service for the demo and the tests; `cloud-sim --help` lists its commands.
// `serve` runs the service; the other commands reach it by control requests, at the address it left in STATE.

#include "CloudSim.h"
#include "ProgramText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <iostream>
#include <memory>

using namespace quillby::sim;

namespace {

// Set by the signal handlers and polled by serve(). A volatile sig_atomic_t is the kind of object
// that C++ lets a signal handler write, so the handlers do nothing beyond this assignment.
volatile std::sig_atomic_t stopAsked = 0;

// Answers 2, the exit code for a wrong command line, while a service that fails or refuses gives
// 1. The text goes to stderr, so a script that reads stdout does not take it for a result.
int usage() {
    std::cerr
        << "usage: cloud-sim serve STATE [--port N] [--pay-at-once] [--cert FILE --key FILE]\n"
           "       cloud-sim code|notes|add-change|change-ids|set-limit|set-subscription|fault|clear-faults "
           "STATE ...\n"
           "       cloud-sim --help\n";
    return 2;
}

// Expects STATE first and the options after it, the command itself already removed. Returns the
// exit code; the service lives as long as this function runs and is destroyed on return.
int serve(const QStringList& arguments) {
    CloudSimSetup setup;
    setup.stateFolder = arguments.value(0);
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        // The one option without a value, so it is handled before the check that a value follows.
        if (option == QLatin1String("--pay-at-once")) {
            setup.payAtOnce = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return usage();
        // Stepping i here consumes the value, so it is not read as an option on the next round:
        // with STATE, --port, 8080 the option is at index 1, the value at 2, and the loop ends at
        // 3.
        const QString& value = arguments[++i];
        if (option == QLatin1String("--port"))
            setup.port = value.toInt();
        else if (option == QLatin1String("--cert"))
            setup.certificateFile = value;
        else if (option == QLatin1String("--key"))
            setup.keyFile = value;
        else
            return usage();
    }
    // A certificate is of no use without its key, nor a key without its certificate: both or
    // neither.
    if (setup.certificateFile.isEmpty() != setup.keyFile.isEmpty())
        return usage();
    if (!setup.certificateFile.isEmpty()) {
        // The control commands trust the same certificate.
        QFile::remove(QDir(setup.stateFolder).filePath(QStringLiteral("certificate.pem")));
        // QFile::copy neither replaces an existing file nor makes folders. The copy of an earlier
        // run therefore has to go first, and the folder has to exist before the copy.
        QDir().mkpath(setup.stateFolder);
        QFile::copy(setup.certificateFile,
                    QDir(setup.stateFolder).filePath(QStringLiteral("certificate.pem")));
    }
    // Installed before the service starts, so a Ctrl+C during the start is kept in the flag and
    // ends the wait below at its first check.
    std::signal(SIGINT, [](int) { stopAsked = 1; });
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    // No mail leaves the simulated service: the person trying it reads the code here.
    setup.codeMailed = [](const QString& email, const QString& code) {
        // std::endl flushes, so a program reading this output through a pipe sees the code at
        // once.
        std::cout << codeLine(email, code).toStdString() << std::endl;
    };
    // Declared outside the try block so that the service outlives it and runs through the wait
    // below.
    std::unique_ptr<CloudSim> service;
    try {
        service = std::make_unique<CloudSim>(setup);
    } catch (const std::exception& error) {
        std::cerr << "cloud-sim: " << error.what()
                  << (setup.port ? " (port " + std::to_string(setup.port) + ")" : std::string()) << "\n";
        return 1;
    }
    std::cout << service->base().toStdString() << std::endl;
    while (!stopAsked)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

// One control request to the running service; answers its body, or exits on failure.
std::string control(const QString& state, const std::string& method, const std::string& path,
                    const QJsonObject& body = {}) {
    QFile file(QDir(state).filePath(QStringLiteral("address")));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "cloud-sim: no service has run with the state folder " << state.toStdString() << "\n";
        std::exit(1);
    }
    // Trimmed because a line end in the file would otherwise become part of the address.
    const std::string base = QString::fromUtf8(file.readAll()).trimmed().toStdString();
    httplib::Client client(base);
    const QString certificate = QDir(state).filePath(QStringLiteral("certificate.pem"));
    // With HTTPS the client has to accept the certificate that serve() copied here, which a
    // self-signed one needs, as no public authority vouches for it.
    if (QFile::exists(certificate))
        client.set_ca_cert_path(certificate.toStdString().c_str());
    const std::string sent = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    const auto result = method == "GET" ? client.Get(path) : client.Post(path, sent, "application/json");
    // An empty result means that no HTTP answer came at all, for example because nothing listens
    // at the saved address any more.
    if (!result) {
        std::cerr << "cloud-sim: the service at " << base << " did not answer\n";
        std::exit(1);
    }
    // The body of a refusal is printed as it came, so the reason the service gives reaches the
    // person.
    if (result->status != 200) {
        std::cerr << "cloud-sim: " << result->body << "\n";
        std::exit(1);
    }
    return result->body;
}

// Exits with 2, like a wrong command line. The callers evaluate it while building the request, so
// a malformed argument, or valid JSON such as [1], ends the program before anything is sent.
QJsonObject objectArgument(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        std::cerr << "cloud-sim: not a JSON object: " << text.toStdString() << "\n";
        std::exit(2);
    }
    return document.object();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // Looked for among all the arguments and before their number is checked, so `cloud-sim --help`
    // works without a STATE.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::cout << helpText().toStdString();
        return 0;
    }
    if (arguments.size() < 2)
        return usage();
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("serve"))
        return serve(arguments);
    const QString state = arguments.takeFirst();
    // A string is printed as it is, which keeps the leading zeros of a code such as "004512". A
    // number goes through toInteger, since formatting it as a double would turn 1234567 into
    // 1.23457e+06.
    const auto answerText = [](const std::string& body, const char* key) {
        const QJsonValue value = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value(key);
        std::cout << (value.isString() ? value.toString() : QString::number(value.toInteger())).toStdString()
                  << "\n";
        return 0;
    };
    // Percent-encoding matters for a plus sign in the address: left bare in a query, it would be
    // read as a space. Each command also checks its exact argument count, and a wrong count falls
    // through to usage() at the end.
    if (command == QLatin1String("code") && arguments.size() == 1)
        return answerText(
            control(state, "GET", "/_sim/code?email=" + QUrl::toPercentEncoding(arguments[0]).toStdString()),
            "code");
    if (command == QLatin1String("notes") && arguments.size() == 1) {
        const std::string body =
            control(state, "GET", "/_sim/notes?email=" + QUrl::toPercentEncoding(arguments[0]).toStdString());
        std::cout << heldNotesText(QByteArray::fromStdString(body), arguments[0]).toStdString();
        return 0;
    }
    if (command == QLatin1String("add-change") && arguments.size() == 2)
        return answerText(control(state, "POST", "/_sim/changes",
                                  {{QStringLiteral("email"), arguments[0]},
                                   {QStringLiteral("change"), objectArgument(arguments[1])}}),
                          "id");
    if (command == QLatin1String("change-ids") && arguments.size() == 1) {
        control(state, "POST", "/_sim/change-ids", {{QStringLiteral("from"), arguments[0].toLongLong()}});
        return 0;
    }
    // The limit is read as 64 bits, as the default of 5,000,000,000 does not fit a 32-bit int.
    if (command == QLatin1String("set-limit") && arguments.size() == 2) {
        control(
            state, "POST", "/_sim/limit",
            {{QStringLiteral("email"), arguments[0]}, {QStringLiteral("limit"), arguments[1].toLongLong()}});
        return 0;
    }
    if (command == QLatin1String("set-subscription") && arguments.size() == 2) {
        // "none" is sent as a JSON null, which stands for removing the subscription; other text
        // has to be a JSON object.
        const QJsonValue subscription =
            arguments[1] == QLatin1String("none") ? QJsonValue() : QJsonValue(objectArgument(arguments[1]));
        control(state, "POST", "/_sim/subscription",
                {{QStringLiteral("email"), arguments[0]}, {QStringLiteral("subscription"), subscription}});
        return 0;
    }
    if (command == QLatin1String("fault") && arguments.size() == 3) {
        control(state, "POST", "/_sim/fault",
                {{QStringLiteral("method"), arguments[0]},
                 {QStringLiteral("path"), arguments[1]},
                 {QStringLiteral("fault"), objectArgument(arguments[2])}});
        return 0;
    }
    if (command == QLatin1String("clear-faults") && arguments.empty()) {
        control(state, "POST", "/_sim/clear-faults");
        return 0;
    }
    return usage();
}
