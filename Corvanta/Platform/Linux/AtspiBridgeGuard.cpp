#include "Platform/Linux/AtspiBridgeGuard.h"

#include <QAccessibleInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVersionNumber>
#include <QWindow>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <limits>
#include <map>
#include <optional>
#include <set>

#include "Foundation/Log.h"

namespace corvanta {

namespace {

// Where Qt's bridge serves every accessible object (the objects are paths below it), and the name
// of its connection to the accessibility bus.
const QString kAccessibleRoot = QStringLiteral("/org/a11y/atspi/accessible");
const QString kApplicationPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");
const QString kText = QStringLiteral("org.a11y.atspi.Text");

// A method as the bridge declares it: the D-Bus signature of its arguments and their names.
struct MethodShape {
    QString signature;
    QStringList argumentNames;
};
// A property as the bridge declares it.
struct PropertyShape {
    QString type;
    bool readable = false;
    bool writable = false;
};
// What an interface of the bridge declares.
struct InterfaceShape {
    std::map<QString, MethodShape> methods;
    std::map<QString, PropertyShape> properties;
};
using Shapes = std::map<QString, InterfaceShape>;

// The interfaces that an object's introspection data declares (the bridge gives its interface
// elements one after the other, without the node element around them).
Shapes readShapes(const QString& introspection) {
    Shapes shapes;
    QXmlStreamReader reader(QStringLiteral("<node>") + introspection + QStringLiteral("</node>"));
    InterfaceShape* interface = nullptr;
    MethodShape* method = nullptr;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == u"interface") interface = nullptr;
            if (reader.name() == u"method") method = nullptr;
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
            const QStringView access = attributes.value(QLatin1StringView("access"));
            interface->properties[name] = PropertyShape{attributes.value(QLatin1StringView("type")).toString(),
                                                        access.contains(u"read"), access.contains(u"write")};
        } else if (reader.name() == u"method") {
            method = &interface->methods[name];
        } else if (reader.name() == u"arg" && method != nullptr &&
                   attributes.value(QLatin1StringView("direction")) != u"out") {
            method->signature += attributes.value(QLatin1StringView("type"));
            method->argumentNames.append(name);
        }
    }
    return shapes;
}

// The accessible that the bridge serves at `path`, as the bridge finds it.
QAccessibleInterface* accessibleAt(const QString& path) {
    if (path == kApplicationPath) return QAccessible::queryAccessibleInterface(qApp);
    if (!path.startsWith(kAccessibleRoot + u'/')) return nullptr;
    bool isNumber = false;
    const QAccessible::Id id = path.mid(kAccessibleRoot.size() + 1).toUInt(&isNumber);
    return isNumber ? QAccessible::accessibleInterface(id) : nullptr;
}

// Whether the accessible belongs to a window that is not shown: its top-level object (the one
// below the application) is invisible, or its window is hidden.
bool inHiddenWindow(QAccessibleInterface& accessible) {
    QAccessibleInterface* topLevel = &accessible;
    for (int depth = 0; depth < 256; ++depth) {
        if (topLevel->role() == QAccessible::Application) return false;
        QAccessibleInterface* parent = topLevel->parent();
        if (parent == nullptr || parent->role() == QAccessible::Application) break;
        topLevel = parent;
    }
    if (topLevel->state().invisible) return true;
    const QWindow* window = topLevel->window();
    return window != nullptr && !window->isVisible();
}

// A D-Bus error to answer a call with.
struct Refusal {
    QDBusError::ErrorType type;
    QString text;
};

// One range of GetBoundedRanges' answer (a(iisv)).
struct BoundedRange {
    int start = 0;
    int end = 0;
    QString content;
    QDBusVariant data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const BoundedRange& range) {
    argument.beginStructure();
    argument << range.start << range.end << range.content << range.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BoundedRange& range) {
    argument.beginStructure();
    argument >> range.start >> range.end >> range.content >> range.data;
    argument.endStructure();
    return argument;
}

}  // namespace

}  // namespace corvanta

Q_DECLARE_METATYPE(corvanta::BoundedRange)

namespace corvanta {

// Stands in front of the bridge's object: refuses what the bridge cannot take or should not do,
// answers GetAll and GetBoundedRanges where the bridge cannot, and hands everything else to the
// bridge.
class AtspiCallFilter : public QDBusVirtualObject {
public:
    AtspiCallFilter(QDBusVirtualObject* bridge, bool checkShapes, QObject* parent)
        : QDBusVirtualObject(parent), bridge_(bridge), checkShapes_(checkShapes) {
        qDBusRegisterMetaType<BoundedRange>();
        qDBusRegisterMetaType<QList<BoundedRange>>();
    }

    QDBusVirtualObject* bridge() const { return bridge_; }

    QString introspect(const QString& path) const override { return bridge_ ? bridge_->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!bridge_) return false;
        // Introspection and Peer are QtDBus's own, which checks them.
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() == kIntrospectable ||
            message.interface() == kPeer)
            return bridge_->handleMessage(message, connection);
        const Shapes& shapes = shapesAt(message.path());
        std::optional<Refusal> refusal;
        if (checkShapes_) refusal = shapeRefusal(message, shapes);
        if (!refusal && checkShapes_ && message.interface() == kProperties && message.member() == u"GetAll") {
            answerGetAll(message, connection, shapes);
            return true;
        }
        QAccessibleInterface* accessible = accessibleAt(message.path());
        if (!refusal && accessible != nullptr) refusal = boundsRefusal(message, shapes, *accessible);
        if (!refusal && accessible != nullptr && acts(message) && inHiddenWindow(*accessible)) {
            refusal = Refusal{QDBusError::AccessDenied, QStringLiteral("The window of %1 is hidden").arg(message.path())};
        }
        if (refusal) {
            connection.send(message.createErrorReply(refusal->type, refusal->text));
            return true;
        }
        if (checkShapes_ && message.interface() == kText && message.member() == u"GetBoundedRanges") {
            // The bridge finds no ranges either, but cannot send its answer.
            connection.send(message.createReply(QVariant::fromValue(QList<BoundedRange>())));
            return true;
        }
        return bridge_->handleMessage(message, connection);
    }

private:
    // What the object at `path` declares. The declarations depend only on which interfaces an
    // object has, so there are a few different ones, each read once.
    const Shapes& shapesAt(const QString& path) {
        const QString introspection = bridge_->introspect(path);
        auto known = shapes_.find(introspection);
        if (known == shapes_.end()) known = shapes_.insert(introspection, readShapes(introspection));
        return known.value();
    }

    // Why the call does not match what the object declares, if it does not: an interface or a
    // member it does not declare, or arguments other than the declared ones.
    static std::optional<Refusal> shapeRefusal(const QDBusMessage& message, const Shapes& shapes) {
        const QString& interface = message.interface();
        const QString& member = message.member();
        const QString signature = message.signature();
        const QList<QVariant> arguments = message.arguments();
        const auto wrongArguments = [&](const QString& expected) {
            return Refusal{QDBusError::InvalidArgs, QStringLiteral("%1.%2 takes (%3), given (%4)")
                                                        .arg(interface, member, expected, signature)};
        };
        if (interface == kProperties) {
            static const std::map<QString, QString> kSignatures{
                {QStringLiteral("Get"), QStringLiteral("ss")},
                {QStringLiteral("Set"), QStringLiteral("ssv")},
                {QStringLiteral("GetAll"), QStringLiteral("s")}};
            const auto expected = kSignatures.find(member);
            if (expected == kSignatures.end())
                return Refusal{QDBusError::UnknownMethod, QStringLiteral("No member %1.%2").arg(interface, member)};
            if (signature != expected->second) return wrongArguments(expected->second);
            const auto asked = shapes.find(arguments.first().toString());
            if (asked == shapes.end())
                return Refusal{QDBusError::UnknownInterface,
                               QStringLiteral("No interface %1 here").arg(arguments.first().toString())};
            if (member == u"GetAll") return std::nullopt;
            const auto property = asked->second.properties.find(arguments.at(1).toString());
            if (property == asked->second.properties.end() ||
                !(member == u"Get" ? property->second.readable : property->second.writable)) {
                return Refusal{QDBusError::UnknownProperty,
                               QStringLiteral("No %1 property %2.%3")
                                   .arg(member == u"Get" ? QStringLiteral("readable") : QStringLiteral("writable"),
                                        asked->first, arguments.at(1).toString())};
            }
            if (member == u"Set") {
                const QVariant value = arguments.at(2).value<QDBusVariant>().variant();
                const char* type = QDBusMetaType::typeToSignature(value.metaType());
                if (type == nullptr || QLatin1StringView(type) != property->second.type)
                    return wrongArguments(QStringLiteral("ss<%1>").arg(property->second.type));
            }
            return std::nullopt;
        }
        const auto declared = shapes.find(interface);
        if (declared == shapes.end())
            return Refusal{QDBusError::UnknownInterface,
                           QStringLiteral("No interface %1 at %2").arg(interface, message.path())};
        const auto method = declared->second.methods.find(member);
        if (method == declared->second.methods.end()) {
            // The bridge answers Accessible.GetInterfaces without declaring it; libatspi asks it of
            // every object whose interfaces it has not cached.
            if (interface == kAccessible && member == u"GetInterfaces")
                return signature.isEmpty() ? std::nullopt : std::optional(wrongArguments(QString()));
            return Refusal{QDBusError::UnknownMethod, QStringLiteral("No member %1.%2").arg(interface, member)};
        }
        if (signature != method->second.signature) return wrongArguments(method->second.signature);
        return std::nullopt;
    }

    // Why the call's cells, offsets or lengths lie outside what the accessible holds, if they do.
    static std::optional<Refusal> boundsRefusal(const QDBusMessage& message, const Shapes& shapes,
                                                QAccessibleInterface& accessible) {
        const QString& interface = message.interface();
        const bool table = interface == kTable;
        const bool text = interface == kText;
        const bool editable = interface == kEditableText;
        if (!table && !text && !editable) return std::nullopt;
        const auto declared = shapes.find(interface);
        if (declared == shapes.end()) return std::nullopt;
        const auto method = declared->second.methods.find(message.member());
        if (method == declared->second.methods.end()) return std::nullopt;
        const QStringList& names = method->second.argumentNames;
        const QList<QVariant> arguments = message.arguments();

        // The lowest and highest value each named argument may take.
        std::map<QString, std::pair<qint64, qint64>> bounds;
        if (table) {
            QAccessibleTableInterface* cells = accessible.tableInterface();
            if (cells == nullptr) return std::nullopt;
            const qint64 rows = cells->rowCount();
            const qint64 columns = cells->columnCount();
            bounds = {{QStringLiteral("row"), {0, rows - 1}},
                      {QStringLiteral("column"), {0, columns - 1}},
                      {QStringLiteral("index"), {0, rows * columns - 1}}};
        } else {
            QAccessibleTextInterface* characters = accessible.textInterface();
            if (characters == nullptr || (editable && accessible.editableTextInterface() == nullptr))
                return std::nullopt;
            const qint64 count = characters->characterCount();
            // AT-SPI's GetText reads to the end of the text for an end offset of -1.
            const qint64 lowestEnd = message.member() == u"GetText" ? -1 : 0;
            bounds = {{QStringLiteral("offset"), {0, count}},        {QStringLiteral("startOffset"), {0, count}},
                      {QStringLiteral("endOffset"), {lowestEnd, count}}, {QStringLiteral("position"), {0, count}},
                      {QStringLiteral("startPos"), {0, count}},      {QStringLiteral("endPos"), {0, count}}};
            // The length of an inserted text counts at most its bytes in UTF-8.
            const qsizetype textAt = names.indexOf(QStringLiteral("text"));
            if (editable && textAt >= 0 && textAt < arguments.size())
                bounds[QStringLiteral("length")] = {0, arguments.at(textAt).toString().toUtf8().size()};
        }
        for (qsizetype i = 0; i < names.size() && i < arguments.size(); ++i) {
            const auto bound = bounds.find(names.at(i));
            if (bound == bounds.end()) continue;
            bool isNumber = false;
            const qint64 value = arguments.at(i).toLongLong(&isNumber);
            if (!isNumber) continue;
            if (value < bound->second.first || value > bound->second.second) {
                return Refusal{QDBusError::InvalidArgs, QStringLiteral("%1.%2: %3 %4 lies outside %5 to %6")
                                                            .arg(interface, message.member(), names.at(i))
                                                            .arg(value)
                                                            .arg(bound->second.first)
                                                            .arg(bound->second.second)};
            }
        }
        return std::nullopt;
    }

    // Whether the call operates the accessible rather than reading it.
    static bool acts(const QDBusMessage& message) {
        const QString& interface = message.interface();
        if (interface == kAction) return message.member() == u"DoAction";
        if (interface == kComponent) return message.member() == u"GrabFocus";
        return interface == kEditableText || (interface == kProperties && message.member() == u"Set");
    }

    // Answers with every readable property of the interface, each read through the bridge's own
    // Get. The Get is a call to this connection's own name, which Qt delivers within the process
    // (through this filter) and answers before `call` returns.
    static void answerGetAll(const QDBusMessage& message, const QDBusConnection& connection, const Shapes& shapes) {
        const QString interface = message.arguments().first().toString();
        // A copy: each Get below comes back through this filter, which may learn more shapes.
        const std::map<QString, PropertyShape> properties = shapes.at(interface).properties;
        QVariantMap values;
        for (const auto& [property, shape] : properties) {
            if (!shape.readable) continue;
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
    const bool checkShapes_;
    QHash<QString, Shapes> shapes_;
};

AtspiBridgeGuard::AtspiBridgeGuard() {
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
    auto* filter = new AtspiCallFilter(bridge, neededOnRunningQt(), this);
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
    if (!registered) {
        log("Accessibility", "could not put a filter in front of Qt's AT-SPI bridge: assistive tools may crash or "
                             "hang the application through calls it cannot take");
    } else if (neededOnRunningQt()) {
        log("Accessibility", "Qt " + std::string(qVersion()) +
                                 "'s AT-SPI bridge crashes on calls whose arguments it does not declare "
                                 "(QTBUG-107897) and cannot answer Properties.GetAll or Text.GetBoundedRanges: a "
                                 "filter in front of it takes only declared calls and answers those two");
    }
}

}  // namespace corvanta
