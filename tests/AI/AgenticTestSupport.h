#pragma once

#include "Foundation/Json.h"
#include "support/FakeHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

namespace corvanta::testing {

// The GUI application that drawing text needs; made once, offscreen, for the whole test program.
// False when another kind of Qt application already runs.
inline bool ensureGuiApplication() {
    if (QCoreApplication::instance() == nullptr) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "corvanta_ai_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* application = new QGuiApplication(argc, argv);
        (void)application;
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// A small PNG of one colour.
inline std::string pngBytes(Qt::GlobalColor color) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The user prompt of a chat request body (a plain string or the text parts of the content).
inline std::string userPromptOf(const RecordedRequest& request) {
    const Json body = parseJson(request.body).valueOr(Json());
    const Json* messages = getArray(body, "messages");
    if (messages == nullptr || messages->empty()) return {};
    const Json& content = messages->back()["content"];
    if (content.is_string()) return content.get<std::string>();
    std::string text;
    if (content.is_array()) {
        for (const Json& part : content) text += getString(part, "text", "");
    }
    return text;
}

// The requests that went to one path, in order.
inline std::vector<RecordedRequest> requestsTo(const FakeHttpServer& server, const std::string& path) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path == path) found.push_back(request);
    }
    return found;
}

}  // namespace corvanta::testing
