// cloud-sim: the simulated cloud service for the demo and the tests.
//
//   cloud-sim serve STATE [--port N] [--cert FILE --key FILE]
//       serves on 127.0.0.1, keeping its state in the folder STATE, and prints its base address
//   cloud-sim code STATE EMAIL                   prints the last code mailed to EMAIL
//   cloud-sim add-change STATE EMAIL JSON        adds an AI change and prints its id
//   cloud-sim change-ids STATE FROM              numbers the next changes from FROM
//   cloud-sim set-limit STATE EMAIL BYTES
//   cloud-sim set-subscription STATE EMAIL JSON|none
//   cloud-sim fault STATE METHOD PATH JSON       a fault switch (METHOD and PATH may be "")
//   cloud-sim clear-faults STATE
//
// The other commands reach the running service by control requests, at the address it left in STATE.

#include "CloudSim.h"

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

volatile std::sig_atomic_t stopAsked = 0;

int usage() {
    std::cerr << "usage: cloud-sim serve STATE [--port N] [--cert FILE --key FILE]\n"
                 "       cloud-sim code|add-change|change-ids|set-limit|set-subscription|fault|clear-faults "
                 "STATE ...\n";
    return 2;
}

int serve(const QStringList& arguments) {
    CloudSimSetup setup;
    setup.stateFolder = arguments.value(0);
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--port"))
            setup.port = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--cert"))
            setup.certificateFile = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--key"))
            setup.keyFile = arguments[i + 1];
        else
            return usage();
    }
    if (setup.certificateFile.isEmpty() != setup.keyFile.isEmpty())
        return usage();
    if (!setup.certificateFile.isEmpty()) {
        // The control commands trust the same certificate.
        QFile::remove(QDir(setup.stateFolder).filePath(QStringLiteral("certificate.pem")));
        QDir().mkpath(setup.stateFolder);
        QFile::copy(setup.certificateFile,
                    QDir(setup.stateFolder).filePath(QStringLiteral("certificate.pem")));
    }
    std::signal(SIGINT, [](int) { stopAsked = 1; });
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    CloudSim service(setup);
    std::cout << service.base().toStdString() << std::endl;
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
    const std::string base = QString::fromUtf8(file.readAll()).trimmed().toStdString();
    httplib::Client client(base);
    const QString certificate = QDir(state).filePath(QStringLiteral("certificate.pem"));
    if (QFile::exists(certificate))
        client.set_ca_cert_path(certificate.toStdString().c_str());
    const std::string sent = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    const auto result = method == "GET" ? client.Get(path) : client.Post(path, sent, "application/json");
    if (!result) {
        std::cerr << "cloud-sim: the service at " << base << " did not answer\n";
        std::exit(1);
    }
    if (result->status != 200) {
        std::cerr << "cloud-sim: " << result->body << "\n";
        std::exit(1);
    }
    return result->body;
}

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
    if (arguments.size() < 2)
        return usage();
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("serve"))
        return serve(arguments);
    const QString state = arguments.takeFirst();
    const auto answerText = [](const std::string& body, const char* key) {
        const QJsonValue value = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value(key);
        std::cout << (value.isString() ? value.toString() : QString::number(value.toInteger())).toStdString()
                  << "\n";
        return 0;
    };
    if (command == QLatin1String("code") && arguments.size() == 1)
        return answerText(
            control(state, "GET", "/_sim/code?email=" + QUrl::toPercentEncoding(arguments[0]).toStdString()),
            "code");
    if (command == QLatin1String("add-change") && arguments.size() == 2)
        return answerText(control(state, "POST", "/_sim/changes",
                                  {{QStringLiteral("email"), arguments[0]},
                                   {QStringLiteral("change"), objectArgument(arguments[1])}}),
                          "id");
    if (command == QLatin1String("change-ids") && arguments.size() == 1) {
        control(state, "POST", "/_sim/change-ids", {{QStringLiteral("from"), arguments[0].toLongLong()}});
        return 0;
    }
    if (command == QLatin1String("set-limit") && arguments.size() == 2) {
        control(
            state, "POST", "/_sim/limit",
            {{QStringLiteral("email"), arguments[0]}, {QStringLiteral("limit"), arguments[1].toLongLong()}});
        return 0;
    }
    if (command == QLatin1String("set-subscription") && arguments.size() == 2) {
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
