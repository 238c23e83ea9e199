#include "Platform/Linux/AtspiBridgeGuard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QStringList>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <map>

#include "Foundation/Log.h"

namespace corvanta {

namespace {

// Where Qt's bridge serves every accessible object (the objects are paths below it), and the name
// of its connection to the accessibility bus.
const QString kAccessibleRoot = QStringLiteral("/org/a11y/atspi/accessible");
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// What an interface of the bridge declares: the properties a caller may read and how many
// arguments each method takes.
struct InterfaceShape {
    QStringList readableProperties;
    std::map<QString, int> arguments;
};
using Shapes = std::map<QString, InterfaceShape>;

// The interfaces that an object's introspection data declares (the bridge gives its interface
// elements one after the other, without the node element around them).
Shapes readShapes(const QString& introspection) {
    Shapes shapes;
    QXmlStreamReader reader(QStringLiteral("<node>") + introspection + QStringLiteral("</node>"));
    InterfaceShape* interface = nullptr;
    QString method;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == u"interface") interface = nullptr;
            if (reader.name() == u"method") method.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString name = attributes.value(QLatin1StringView("name")).toString();
        if (reader.name() == u"interface") {
            interface = &shapes[name];
        } else if (interface == nullptr) {
            continue;
        } else if (reader.name() == u"property") {
            if (attributes.value(QLatin1StringView("access")).contains(u"read"))
                interface->readableProperties.append(name);
        } else if (reader.name() == u"method") {
            method = name;
            interface->arguments[method] = 0;
        } else if (reader.name() == u"arg" && !method.isEmpty() &&
                   attributes.value(QLatin1StringView("direction")) != u"out") {
            ++interface->arguments[method];
        }
    }
    return shapes;
}

}  // namespace

// Stands in front of the bridge's object: answers Properties.GetAll, refuses calls with fewer
// arguments than their method takes, and hands everything else to the bridge.
class AtspiCallFilter : public QDBusVirtualObject {
public:
    AtspiCallFilter(QDBusVirtualObject* bridge, QObject* parent) : QDBusVirtualObject(parent), bridge_(bridge) {}

    QDBusVirtualObject* bridge() const { return bridge_; }

    QString introspect(const QString& path) const override { return bridge_ ? bridge_->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!bridge_) return false;
        if (message.type() == QDBusMessage::MethodCallMessage) {
            if (message.interface() == kProperties && message.member() == u"GetAll") {
                answerGetAll(message, connection);
                return true;
            }
            const int needed = argumentsNeeded(message);
            if (message.arguments().size() < needed) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                         QStringLiteral("%1.%2 needs %3 arguments, given %4")
                                                             .arg(message.interface(), message.member())
                                                             .arg(needed)
                                                             .arg(message.arguments().size())));
                return true;
            }
        }
        return bridge_->handleMessage(message, connection);
    }

private:
    // How many arguments the called method takes, as far as the bridge declares it (0 when it
    // does not).
    int argumentsNeeded(const QDBusMessage& message) {
        if (message.interface() == kProperties) {
            if (message.member() == u"Get") return 2;
            if (message.member() == u"Set") return 3;
            return 0;
        }
        if (message.interface().isEmpty()) return 0;
        auto known = shapes_.find(message.interface());
        if (known == shapes_.end()) {
            // The interfaces' declarations are the same for every object: learn them from the
            // first object that has the interface.
            shapes_.merge(readShapes(bridge_->introspect(message.path())));
            known = shapes_.find(message.interface());
            if (known == shapes_.end()) return 0;
        }
        const auto method = known->second.arguments.find(message.member());
        return method == known->second.arguments.end() ? 0 : method->second;
    }

    // Answers with every readable property of the interface, each read through the bridge's own
    // Get. The Get is a call to this connection's own name, which Qt delivers within the process
    // (through this filter) and answers before `call` returns.
    void answerGetAll(const QDBusMessage& message, const QDBusConnection& connection) {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 1 || arguments.first().metaType() != QMetaType::fromType<QString>()) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("GetAll takes the name of an interface")));
            return;
        }
        const QString interface = arguments.first().toString();
        const Shapes shapes = readShapes(bridge_->introspect(message.path()));
        const auto found = shapes.find(interface);
        if (found == shapes.end()) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface,
                                                     QStringLiteral("No interface %1 here").arg(interface)));
            return;
        }
        QVariantMap values;
        for (const QString& property : found->second.readableProperties) {
            QDBusMessage get = QDBusMessage::createMethodCall(connection.baseService(), message.path(), kProperties,
                                                              QStringLiteral("Get"));
            get << interface << property;
            const QDBusMessage reply = connection.call(get);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
            values.insert(property, reply.arguments().first().value<QDBusVariant>().variant());
        }
        connection.send(message.createReply(QVariant::fromValue(values)));
    }

    QPointer<QDBusVirtualObject> bridge_;
    Shapes shapes_;
};

AtspiBridgeGuard::AtspiBridgeGuard() {
    if (!neededOnRunningQt()) return;
    QAccessible::installActivationObserver(this);
    observing_ = true;
    if (QAccessible::isActive()) QMetaObject::invokeMethod(this, &AtspiBridgeGuard::apply, Qt::QueuedConnection);
}

AtspiBridgeGuard::~AtspiBridgeGuard() {
    if (observing_) QAccessible::removeActivationObserver(this);
    if (filter_ == nullptr) return;
    // The bridge's object goes back in place of the filter.
    QDBusConnection bus(kBridgeConnection);
    if (bus.isConnected() && bus.objectRegisteredAt(kAccessibleRoot) == filter_) {
        bus.unregisterObject(kAccessibleRoot);
        if (QDBusVirtualObject* bridge = filter_->bridge()) {
            bus.registerVirtualObject(kAccessibleRoot, bridge, QDBusConnection::SubPath);
        }
    }
}

bool AtspiBridgeGuard::neededOnRunningQt() {
    return QVersionNumber::fromString(QString::fromLatin1(qVersion())) < QVersionNumber(6, 5);
}

void AtspiBridgeGuard::accessibilityActiveChanged(bool active) {
    // The bridge registers its object right after it reports itself active.
    if (active) QMetaObject::invokeMethod(this, &AtspiBridgeGuard::apply, Qt::QueuedConnection);
}

void AtspiBridgeGuard::apply() {
    QDBusConnection bus(kBridgeConnection);
    if (!bus.isConnected()) return;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kAccessibleRoot));
    if (bridge == nullptr || bridge == filter_) return;
    auto* filter = new AtspiCallFilter(bridge, this);
    bus.unregisterObject(kAccessibleRoot);
    const bool registered = bus.registerVirtualObject(kAccessibleRoot, filter, QDBusConnection::SubPath);
    if (!registered) {
        bus.registerVirtualObject(kAccessibleRoot, bridge, QDBusConnection::SubPath);
        delete filter;
    } else {
        delete filter_;
        filter_ = filter;
    }
    if (told_) return;
    told_ = true;
    log("Accessibility", registered ? "Qt " + std::string(qVersion()) +
                                          "'s AT-SPI bridge crashes on Properties.GetAll and on calls without their "
                                          "arguments (QTBUG-107897): a filter in front of it answers GetAll and "
                                          "refuses such calls"
                                    : "could not put a filter in front of Qt's AT-SPI bridge: Properties.GetAll "
                                      "may crash the application (QTBUG-107897)");
}

}  // namespace corvanta
