#include "Platform/Linux/AtspiBridgeGuard.h"

#include <QAccessibleInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTextDocument>
#include <QVersionNumber>
#include <QWindow>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Log.h"
#include "Platform/Linux/AtspiTextItems.h"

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
const QString kApplication = QStringLiteral("org.a11y.atspi.Application");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kValue = QStringLiteral("org.a11y.atspi.Value");
const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");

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

// Whether the user sees the accessible: it is not invisible (a widget is visible only while it and
// every widget above it are shown) and its window is shown.
bool shown(QAccessibleInterface& accessible) { return !accessible.state().invisible && !inHiddenWindow(accessible); }

// A D-Bus error to answer a call with.
struct Refusal {
    QDBusError::ErrorType type;
    QString text;
};

// ---- What the bridge relies on in each call's arguments ------------------------------------------
//
// Read from Qt 6.4.2's bridge (src/gui/accessible/linux/atspiadaptor.cpp) and the accessibles it
// calls (the text defaults of src/gui/accessible/qaccessible.cpp, the widgets' accessibles). Every
// member of an interface the bridge answers is here when the bridge or an accessible uses one of
// its arguments without checking it; the members not listed use none of theirs (a point, a
// coordinate type, a locale category, a new text) in a way that can fail. The rules hold on every
// Qt: no later release could be confirmed to check these arguments itself. Besides the rules, the
// filter answers a few calls itself (see AtspiCallFilter::answerItself).
enum class Need {
    child,        // 0 ≤ n < ChildCount: child(n) is used unchecked; a scroll area's accessible
                  // indexes its list of children with it
    action,       // 0 ≤ n < the number of actions
    row,          // 0 ≤ n < the table's rows
    column,       // 0 ≤ n < the table's columns
    cell,         // 0 ≤ n < rows × columns: the bridge dereferences the cell it computes
    tableChild,   // 0 ≤ n < ChildCount of a table with columns (the bridge takes n modulo them)
    offset,       // 0 ≤ n ≤ the character count, in the text's own UTF-16 units
    offsetOrEnd,  // an offset, or -1 for the end of the text
    selection,    // 0 ≤ n < the number of selections (0 stands for the caret when there is none)
    boundary,     // an AT-SPI boundary type: 0 (character) to 6 (line end)
    byteCount,    // any whole number: a length in UTF-8 bytes, negative for the whole text (the
                  // filter inserts the text itself; the bridge resized it to n UTF-16 units,
                  // padding it with uninitialised ones)
};

struct MemberRule {
    // The needs of the arguments, by position.
    std::vector<std::pair<int, Need>> arguments;
    // The bridge dereferences the cell at (arguments 0, 1), or at the cell index of argument 0,
    // without looking whether there is one.
    bool usesCell = false;
    // In window coordinates (argument 2 == 1) the bridge dereferences the accessible's window.
    bool windowCoordinatesUseWindow = false;
};

const MemberRule* ruleFor(const QString& interface, const QString& member) {
    using enum Need;
    static const std::map<std::pair<QString, QString>, MemberRule> kRules = [] {
        std::map<std::pair<QString, QString>, MemberRule> rules;
        const auto add = [&](const QString& interface, std::initializer_list<const char*> members, MemberRule rule) {
            for (const char* member : members) rules[{interface, QString::fromLatin1(member)}] = rule;
        };
        add(kAccessible, {"GetChildAtIndex"}, {{{0, child}}});
        add(kAction, {"DoAction", "GetName", "GetDescription", "GetKeyBinding"}, {{{0, action}}});
        add(kText, {"GetText", "GetRangeExtents"}, {{{0, offset}, {1, offsetOrEnd}}});
        add(kText,
            {"SetCaretOffset", "GetCharacterAtOffset", "GetCharacterExtents", "GetAttributes", "GetAttributeValue",
             "GetAttributeRun"},
            {{{0, offset}}});
        add(kText, {"GetTextBeforeOffset", "GetTextAtOffset", "GetTextAfterOffset"}, {{{0, offset}, {1, boundary}}});
        add(kText, {"AddSelection"}, {{{0, offset}, {1, offset}}});
        add(kText, {"GetSelection", "RemoveSelection"}, {{{0, selection}}});
        add(kText, {"SetSelection"}, {{{0, selection}, {1, offset}, {2, offset}}});
        add(kText, {"GetOffsetAtPoint"}, {{}, false, true});
        add(kEditableText, {"CopyText", "CutText", "DeleteText"}, {{{0, offset}, {1, offset}}});
        add(kEditableText, {"PasteText"}, {{{0, offset}}});
        add(kEditableText, {"InsertText"}, {{{0, offset}, {2, byteCount}}});
        add(kTable, {"GetAccessibleAt"}, {{{0, row}, {1, column}}});
        add(kTable, {"GetRowHeader"}, {{{0, row}}});
        add(kTable, {"GetColumnHeader"}, {{{0, column}}});
        add(kTable, {"GetIndexAt", "GetRowExtentAt", "GetColumnExtentAt", "IsSelected"},
            {{{0, row}, {1, column}}, true});
        add(kTable, {"GetRowAtIndex", "GetColumnAtIndex"}, {{{0, tableChild}}});
        add(kTable, {"GetRowDescription", "IsRowSelected", "AddRowSelection", "RemoveRowSelection"}, {{{0, row}}});
        add(kTable, {"GetColumnDescription", "IsColumnSelected", "AddColumnSelection", "RemoveColumnSelection"},
            {{{0, column}}});
        add(kTable, {"GetRowColumnExtentsAtIndex"}, {{{0, cell}}, true});
        return rules;
    }();
    const auto found = kRules.find({interface, member});
    return found == kRules.end() ? nullptr : &found->second;
}

// The actions the bridge lists for an accessible: its own, and increase and decrease for a value.
QStringList actionNames(QAccessibleInterface& accessible) {
    QStringList names;
    if (QAccessibleActionInterface* actions = accessible.actionInterface()) names = actions->actionNames();
    if (accessible.valueInterface() != nullptr) {
        for (const QString& step :
             {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()}) {
            if (!names.contains(step)) names.append(step);
        }
    }
    return names;
}

// The accessible's character count, in UTF-16 units: its text's, or, without a text, its value's
// (which the bridge edits in its place).
qint64 characterCount(QAccessibleInterface& accessible) {
    if (QAccessibleTextInterface* text = accessible.textInterface()) return text->characterCount();
    return accessible.text(QAccessible::Value).size();
}

// The lowest and highest value an argument with `need` may take on the accessible, or why none.
std::optional<std::pair<qint64, qint64>> boundsOf(Need need, QAccessibleInterface& accessible) {
    QAccessibleTableInterface* table = accessible.tableInterface();
    const qint64 rows = table != nullptr ? table->rowCount() : 0;
    const qint64 columns = table != nullptr ? table->columnCount() : 0;
    switch (need) {
        case Need::child:
            return std::pair<qint64, qint64>{0, accessible.childCount() - 1};
        case Need::action:
            return std::pair<qint64, qint64>{0, actionNames(accessible).size() - 1};
        case Need::row:
            return std::pair<qint64, qint64>{0, rows - 1};
        case Need::column:
            return std::pair<qint64, qint64>{0, columns - 1};
        case Need::cell:
            return std::pair<qint64, qint64>{0, rows * columns - 1};
        case Need::tableChild:
            return std::pair<qint64, qint64>{0, columns > 0 ? accessible.childCount() - 1 : -1};
        case Need::offset:
            return std::pair<qint64, qint64>{0, characterCount(accessible)};
        case Need::offsetOrEnd:
            return std::pair<qint64, qint64>{-1, characterCount(accessible)};
        case Need::selection: {
            const qint64 selections =
                accessible.textInterface() != nullptr ? accessible.textInterface()->selectionCount() : 0;
            return std::pair<qint64, qint64>{0, std::max<qint64>(selections, 1) - 1};
        }
        case Need::boundary:
            return std::pair<qint64, qint64>{0, 6};
        case Need::byteCount:
            return std::pair<qint64, qint64>{std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()};
    }
    return std::nullopt;
}

// A whole number argument as the bridge reads it, if the argument is one.
std::optional<qint64> wholeNumber(const QVariant& argument) {
    switch (argument.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return argument.toLongLong();
        default:
            return std::nullopt;
    }
}

// Why the call's arguments lie outside what the bridge relies on for the accessible, if they do.
std::optional<Refusal> ruleRefusal(const QDBusMessage& message, QAccessibleInterface& accessible) {
    const QString& interface = message.interface();
    const QString& member = message.member();
    // Every member of the table interface, its properties included, reads the accessible's table.
    const bool readsTable = interface == kTable || (interface == kProperties && !message.arguments().isEmpty() &&
                                                    message.arguments().first().toString() == kTable);
    if (readsTable && accessible.tableInterface() == nullptr)
        return Refusal{QDBusError::UnknownInterface, QStringLiteral("%1 is not a table").arg(message.path())};
    const MemberRule* rule = ruleFor(interface, member);
    if (rule == nullptr) return std::nullopt;
    const QList<QVariant> arguments = message.arguments();
    std::vector<qint64> values(static_cast<std::size_t>(arguments.size()), 0);
    for (const auto& [position, need] : rule->arguments) {
        const std::optional<qint64> value =
            position < arguments.size() ? wholeNumber(arguments.at(position)) : std::nullopt;
        if (!value) {
            return Refusal{
                QDBusError::InvalidArgs,
                QStringLiteral("%1.%2 takes a number as argument %3").arg(interface, member).arg(position + 1)};
        }
        values[static_cast<std::size_t>(position)] = *value;
        const auto bounds = boundsOf(need, accessible);
        if (!bounds || *value < bounds->first || *value > bounds->second) {
            return Refusal{QDBusError::InvalidArgs, QStringLiteral("%1.%2: argument %3 (%4) lies outside %5 to %6")
                                                        .arg(interface, member)
                                                        .arg(position + 1)
                                                        .arg(*value)
                                                        .arg(bounds ? bounds->first : 0)
                                                        .arg(bounds ? bounds->second : -1)};
        }
    }
    if (rule->usesCell) {
        // A cell index (a cell need) stands for its row and column, as the bridge computes them.
        QAccessibleTableInterface* table = accessible.tableInterface();
        const bool byIndex = rule->arguments.front().second == Need::cell;
        const qint64 columns = std::max(table->columnCount(), 1);
        const qint64 row = byIndex ? values[0] / columns : values[0];
        const qint64 column = byIndex ? values[0] % columns : values[1];
        QAccessibleInterface* cell = table->cellAt(static_cast<int>(row), static_cast<int>(column));
        if (cell == nullptr || cell->tableCellInterface() == nullptr)
            return Refusal{QDBusError::InvalidArgs, QStringLiteral("%1.%2: no cell there").arg(interface, member)};
    }
    if (rule->windowCoordinatesUseWindow) {
        const std::optional<qint64> coordinates = arguments.size() > 2 ? wholeNumber(arguments.at(2)) : std::nullopt;
        if (!coordinates)
            return Refusal{QDBusError::InvalidArgs,
                           QStringLiteral("%1.%2 takes a coordinate type").arg(interface, member)};
        if (*coordinates == 1 && accessible.window() == nullptr)
            return Refusal{QDBusError::InvalidArgs,
                           QStringLiteral("%1 has no window for window coordinates").arg(message.path())};
    }
    return std::nullopt;
}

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

// A reference to an accessible object on the bus ((so)): the connection's name and the path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// The path the bridge serves the accessible with `id` at.
QString pathOf(QAccessible::Id id) {
    QAccessibleInterface* accessible = QAccessible::accessibleInterface(id);
    if (accessible != nullptr && accessible->isValid() && accessible->role() == QAccessible::Application)
        return kApplicationPath;
    return kAccessibleRoot + u'/' + QString::number(id);
}

}  // namespace

}  // namespace corvanta

Q_DECLARE_METATYPE(corvanta::BoundedRange)
Q_DECLARE_METATYPE(corvanta::ObjectReference)

namespace corvanta {

// Stands in front of the bridge's object: refuses what the bridge cannot take or should not do,
// answers GetAll and GetBoundedRanges where the bridge cannot, and hands everything else to the
// bridge.
class AtspiCallFilter : public QDBusVirtualObject {
public:
    AtspiCallFilter(QDBusVirtualObject* bridge, bool checkShapes, std::function<void(QObject&)> focusedByTool,
                    std::function<const QTextDocument*(QObject&)> documentOf, std::function<void(QObject&)> settle,
                    QObject* parent)
        : QDBusVirtualObject(parent),
          bridge_(bridge),
          checkShapes_(checkShapes),
          focusedByTool_(std::move(focusedByTool)),
          documentOf_(std::move(documentOf)),
          settle_(std::move(settle)) {
        qDBusRegisterMetaType<BoundedRange>();
        qDBusRegisterMetaType<QList<BoundedRange>>();
        qDBusRegisterMetaType<ObjectReference>();
    }

    // Tells assistive tools which children of `parent` came and went since the last time, as
    // object:children-changed events. Qt's bridge sends such an event for each child, with the
    // child's path as a string where libatspi reads a variant ("siis(so)" for "siiv(so)"), and
    // libatspi drops every one of them. The first time a parent's children change, each child is
    // told as added.
    void announceChildren(QAccessibleInterface& parent) {
        QDBusConnection bus(kBridgeConnection);
        if (!bus.isConnected() || !parent.isValid()) return;
        const QAccessible::Id parentId = QAccessible::uniqueId(&parent);
        QList<QAccessible::Id> now;
        for (int i = 0; i < parent.childCount(); ++i) {
            QAccessibleInterface* child = parent.child(i);
            now.append(child != nullptr && child->isValid() ? QAccessible::uniqueId(child) : 0);
        }
        const QList<QAccessible::Id> before = children_.value(parentId);
        const QString parentPath = pathOf(parentId);
        const auto tell = [&](const QString& change, qsizetype index, QAccessible::Id child) {
            QDBusMessage event =
                QDBusMessage::createSignal(parentPath, kObjectEvents, QStringLiteral("ChildrenChanged"));
            event << change << static_cast<int>(index) << 0
                  << QVariant::fromValue(QDBusVariant(
                         QVariant::fromValue(ObjectReference{bus.baseService(), QDBusObjectPath(pathOf(child))})))
                  << QVariant::fromValue(ObjectReference{bus.baseService(), QDBusObjectPath(kApplicationPath)});
            bus.send(event);
        };
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (before[i] != 0 && !now.contains(before[i])) tell(QStringLiteral("remove"), i, before[i]);
        }
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now[i] != 0 && !before.contains(now[i])) tell(QStringLiteral("add"), i, now[i]);
        }
        children_.insert(parentId, now);
    }

    QDBusVirtualObject* bridge() const { return bridge_; }

    QString introspect(const QString& path) const override { return bridge_ ? bridge_->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!bridge_) return false;
        // Introspection and Peer are QtDBus's own, which checks them.
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() == kIntrospectable ||
            message.interface() == kPeer)
            return bridge_->handleMessage(message, connection);
        std::optional<Refusal> refusal;
        if (checkShapes_) {
            const Shapes& shapes = shapesAt(message.path());
            refusal = shapeRefusal(message, shapes);
            if (!refusal && message.interface() == kProperties && message.member() == u"GetAll") {
                answerGetAll(message, connection, shapes);
                return true;
            }
        }
        QAccessibleInterface* accessible = accessibleAt(message.path());
        if (!refusal && accessible != nullptr && accessible->isValid() && acts(message) &&
            (!shown(*accessible) || accessible->state().disabled)) {
            // A control the user cannot see, in a shown window or a hidden one, or cannot use takes
            // no action, text, value or focus: the keyboard cannot reach it, and the application's
            // own controls act only when shown and enabled. The tool hears that nothing was done,
            // or is refused where the call answers nothing.
            if (answersDone(message)) {
                connection.send(message.createReply(false));
                return true;
            }
            refusal =
                Refusal{QDBusError::AccessDenied, QStringLiteral("%1 is not shown or not enabled").arg(message.path())};
        }
        if (!refusal && accessible != nullptr && accessible->isValid()) refusal = ruleRefusal(message, *accessible);
        if (refusal) {
            connection.send(message.createErrorReply(refusal->type, refusal->text));
            return true;
        }
        if (accessible != nullptr && accessible->isValid() && settle_ && accessible->object() != nullptr &&
            (message.interface() == kText || message.interface() == kComponent)) {
            // Answers about where text and objects show come from the layout a change ends in, not
            // from one the application has not finished yet.
            settle_(*accessible->object());
        }
        if (accessible != nullptr && accessible->isValid() && answerItself(message, connection, *accessible))
            return true;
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

    // Whether the call operates the accessible rather than reading it.
    static bool acts(const QDBusMessage& message) {
        const QString& interface = message.interface();
        if (interface == kAction) return message.member() == u"DoAction";
        if (interface == kComponent) return message.member() == u"GrabFocus";
        if (interface == kValue) return message.member() == u"SetCurrentValue";
        return interface == kEditableText || (interface == kProperties && message.member() == u"Set");
    }

    // Whether an operating call answers whether it was done (every one but CopyText, SetCurrentValue
    // and a property set).
    static bool answersDone(const QDBusMessage& message) {
        const QString& interface = message.interface();
        return interface == kAction || interface == kComponent ||
               (interface == kEditableText && message.member() != u"CopyText");
    }

    // Answers the calls that the bridge answers wrongly, never or not at all for arguments AT-SPI
    // allows (Qt 6.4.2); whether it answered. Its answers are right on any Qt, so it gives them on
    // every one.
    bool answerItself(const QDBusMessage& message, const QDBusConnection& connection,
                      QAccessibleInterface& accessible) {
        const QString& interface = message.interface();
        const QString& member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (interface == kProperties && arguments.size() >= 2 && arguments.at(0).toString() == kApplication &&
            arguments.at(1).toString() == u"Id" && message.path() == kApplicationPath) {
            // The bridge takes the registry's id without answering the call: the caller waits out its
            // time-out. The filter keeps the id and answers reads of it once it has one.
            if (member == u"Set" && arguments.size() == 3) {
                applicationId_ = arguments.at(2).value<QDBusVariant>().variant().toInt();
                connection.send(message.createReply());
                return true;
            }
            if (member == u"Get" && applicationId_) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*applicationId_))));
                return true;
            }
            return false;
        }
        if (interface == kValue && member == u"SetCurrentValue") {
            // The bridge reads the value as a property set's third argument, which the method call
            // does not carry.
            QAccessibleValueInterface* value = accessible.valueInterface();
            if (value == nullptr || arguments.size() != 1) return false;
            value->setCurrentValue(arguments.first().toDouble());
            connection.send(message.createReply());
            return true;
        }
        if (interface == kComponent && member == u"GrabFocus") {
            // As the bridge does, and then the control is brought into view as Tab brings it.
            QAccessibleActionInterface* actions = accessible.actionInterface();
            const QString focus = QAccessibleActionInterface::setFocusAction();
            const bool focusable = actions != nullptr && actions->actionNames().contains(focus);
            const QPointer<QObject> object = accessible.object();
            if (focusable) actions->doAction(focus);
            connection.send(message.createReply(focusable));
            if (focusable && object != nullptr && focusedByTool_) focusedByTool_(*object);
            return true;
        }
        if (interface == kEditableText && member == u"InsertText") {
            // libatspi counts the length in UTF-8 bytes; the bridge took it for UTF-16 units.
            QAccessibleEditableTextInterface* editable = accessible.editableTextInterface();
            if (editable != nullptr && arguments.size() == 3) {
                const QString part = atspi::insertedPart(arguments.at(1).toString(), arguments.at(2).toLongLong());
                if (!part.isEmpty()) editable->insertText(arguments.at(0).toInt(), part);
            }
            connection.send(message.createReply(editable != nullptr && arguments.size() == 3));
            return true;
        }
        if (interface != kText || accessible.textInterface() == nullptr) return false;
        // A password field's text is its mask in every text call, one mask character per character
        // of the secret: the bridge answers GetText with nothing, the other calls with the mask
        // the line edit shows, one per UTF-16 unit and at times with the character last typed.
        const std::optional<atspi::MaskedText> masked =
            accessible.state().passwordEdit ? std::optional(atspi::MaskedText(secretOf(accessible))) : std::nullopt;
        if (member == u"GetText" && masked) {
            connection.send(message.createReply(masked->text(arguments.at(0).toInt(), arguments.at(1).toInt())));
            return true;
        }
        if (member == u"GetCharacterAtOffset") {
            // The bridge answers the first byte of the character in the locale's encoding, not the
            // character.
            const int offset = arguments.first().toInt();
            const char32_t character =
                masked ? masked->characterAt(offset) : atspi::characterAt(shownText(accessible), offset);
            connection.send(message.createReply(static_cast<int>(character)));
            return true;
        }
        static const std::map<QString, atspi::ItemPlace> kItemCalls{
            {QStringLiteral("GetTextBeforeOffset"), atspi::ItemPlace::before},
            {QStringLiteral("GetTextAtOffset"), atspi::ItemPlace::at},
            {QStringLiteral("GetTextAfterOffset"), atspi::ItemPlace::after}};
        if (const auto place = kItemCalls.find(member); place != kItemCalls.end()) {
            // The default text accessible (a line edit's) looks for a word or sentence boundary past
            // the text's ends for good, and answers other texts' items otherwise than toolkits do.
            // A multi-line field's lines are the ones its layout shows, as Qt's own text accessible
            // finds them.
            const int offset = arguments.at(0).toInt();
            const auto boundary = static_cast<atspi::TextBoundary>(arguments.at(1).toUInt());
            const bool lines = boundary == atspi::TextBoundary::lineStart || boundary == atspi::TextBoundary::lineEnd;
            const QTextDocument* document =
                lines && documentOf_ && accessible.object() != nullptr ? documentOf_(*accessible.object()) : nullptr;
            const atspi::TextItem item =
                masked ? masked->item(offset, boundary, place->second)
                       : atspi::textItem(shownText(accessible), offset, boundary, place->second,
                                         document != nullptr ? atspi::shownLines(*document, offset)
                                                             : std::vector<atspi::TextLine>());
            connection.send(message.createReply(QVariantList{item.text, item.start, item.end}));
            return true;
        }
        if (checkShapes_ && member == u"GetBoundedRanges") {
            // The bridge finds no ranges either, but cannot send its answer.
            connection.send(message.createReply(QVariant::fromValue(QList<BoundedRange>())));
            return true;
        }
        return false;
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

    // The text an assistive tool reads of the accessible (not a password field's).
    static QString shownText(QAccessibleInterface& accessible) {
        QAccessibleTextInterface* text = accessible.textInterface();
        return text != nullptr ? text->text(0, text->characterCount()) : QString();
    }

    // What a password field holds, for its mask to have as many characters: a line edit's text, or
    // the mask it shows (one character per UTF-16 unit) where the field has no text property. Never
    // kept or answered.
    static QString secretOf(QAccessibleInterface& accessible) {
        const QVariant text = accessible.object() != nullptr ? accessible.object()->property("text") : QVariant();
        return text.canConvert<QString>() ? text.toString() : accessible.text(QAccessible::Value);
    }

    QPointer<QDBusVirtualObject> bridge_;
    const bool checkShapes_;
    const std::function<void(QObject&)> focusedByTool_;
    const std::function<const QTextDocument*(QObject&)> documentOf_;
    const std::function<void(QObject&)> settle_;
    QHash<QString, Shapes> shapes_;
    // The application's id as the registry last set it through this filter.
    std::optional<int> applicationId_;
    // The children of each parent whose children changed, as last told.
    QHash<QAccessible::Id, QList<QAccessible::Id>> children_;
};

namespace {

// The guard whose update handler runs, and the update handler installed before it.
AtspiBridgeGuard* eventTeller = nullptr;
QAccessible::UpdateHandler previousUpdateHandler = nullptr;

// The id of the object that holds the focus now, 0 for none.
QAccessible::Id focusedId() {
    QObject* focused = QGuiApplication::focusObject();
    QAccessibleInterface* accessible = focused != nullptr ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return accessible != nullptr ? QAccessible::uniqueId(accessible) : 0;
}

}  // namespace

AtspiBridgeGuard::AtspiBridgeGuard(std::function<void(QObject&)> focusedByTool,
                                   std::function<const QTextDocument*(QObject&)> documentOf,
                                   std::function<void(QObject&)> settle)
    : focusedByTool_(std::move(focusedByTool)), documentOf_(std::move(documentOf)), settle_(std::move(settle)) {
    if (eventTeller == nullptr) {
        eventTeller = this;
        previousUpdateHandler = QAccessible::installUpdateHandler(&AtspiBridgeGuard::update);
    }
    QAccessible::installActivationObserver(this);
    observing_ = true;
    if (QAccessible::isActive()) QMetaObject::invokeMethod(this, &AtspiBridgeGuard::apply, Qt::QueuedConnection);
}

AtspiBridgeGuard::~AtspiBridgeGuard() {
    if (eventTeller == this) {
        QAccessible::installUpdateHandler(previousUpdateHandler);
        eventTeller = nullptr;
        previousUpdateHandler = nullptr;
    }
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

void AtspiBridgeGuard::update(QAccessibleEvent* event) {
    AtspiBridgeGuard* guard = eventTeller;
    QAccessibleInterface* accessible = event->accessibleInterface();
    if (guard == nullptr || accessible == nullptr) {
        handOn(event);
        return;
    }
    switch (event->type()) {
        case QAccessible::ObjectReorder:
            if (guard->filter_ != nullptr) {
                guard->filter_->announceChildren(*accessible);
                return;
            }
            break;
        case QAccessible::Focus: {
            // Qt's own event for a focus the guard told already is not told again: the bridge would
            // tell the object's focus as lost and taken once more.
            const QAccessible::Id id = QAccessible::uniqueId(accessible);
            const bool toldEarly = id == guard->focusToldEarly_;
            guard->focusToldEarly_ = 0;
            guard->focusTold_ = id;
            if (toldEarly) return;
            break;
        }
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
            // The bridge sends a change's text to every listener: a password field's goes as its
            // mask, as GetText answers it.
            if (accessible->state().passwordEdit) {
                handOnMasked(event, *accessible);
                return;
            }
            break;
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged: {
            // A field that holds the focus and moves its caret or selection before its focus was
            // told (a line edit that Tab enters selects its text from within its focus-in handler,
            // before Qt tells of the focus) has its focus told first.
            const QAccessible::Id id = QAccessible::uniqueId(accessible);
            if (id == guard->focusTold_ || !accessible->state().focused) break;
            QAccessibleEvent focus(accessible, QAccessible::Focus);
            handOn(&focus);
            guard->focusTold_ = id;
            guard->focusToldEarly_ = id;
            break;
        }
        default:
            break;
    }
    handOn(event);
}

void AtspiBridgeGuard::handOnMasked(QAccessibleEvent* event, QAccessibleInterface& field) {
    const auto mask = [](const QString& text) { return atspi::MaskedText(text).text(0, -1); };
    if (event->type() == QAccessible::TextInserted) {
        const auto* change = static_cast<const QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(&field, change->changePosition(), mask(change->textInserted()));
        handOn(&masked);
    } else if (event->type() == QAccessible::TextRemoved) {
        const auto* change = static_cast<const QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(&field, change->changePosition(), mask(change->textRemoved()));
        handOn(&masked);
    } else {
        const auto* change = static_cast<const QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(&field, change->changePosition(), mask(change->textRemoved()),
                                          mask(change->textInserted()));
        handOn(&masked);
    }
}

void AtspiBridgeGuard::handOn(QAccessibleEvent* event) {
    if (previousUpdateHandler != nullptr) {
        previousUpdateHandler(event);
        return;
    }
    // Qt's own way to the bridge, with this handler out of it for the moment. A table's model took a
    // model change already, before this handler ran: the event handed on says the change is to the
    // data only, which a table has nothing to take again for.
    QAccessible::installUpdateHandler(nullptr);
    if (event->type() == QAccessible::TableModelChanged) {
        const auto* change = static_cast<const QAccessibleTableModelChangeEvent*>(event);
        QAccessibleTableModelChangeEvent told(event->accessibleInterface(),
                                              QAccessibleTableModelChangeEvent::DataChanged);
        told.setFirstRow(change->firstRow());
        told.setLastRow(change->lastRow());
        told.setFirstColumn(change->firstColumn());
        told.setLastColumn(change->lastColumn());
        QAccessible::updateAccessibility(&told);
    } else {
        QAccessible::updateAccessibility(event);
    }
    QAccessible::installUpdateHandler(&AtspiBridgeGuard::update);
}

bool AtspiBridgeGuard::neededOnRunningQt() {
    return QVersionNumber::fromString(QString::fromLatin1(qVersion())) < QVersionNumber(6, 5);
}

void AtspiBridgeGuard::accessibilityActiveChanged(bool active) {
    if (!active) return;
    // No event was told while assistive tools were away: the focus they meet is the one now.
    focusTold_ = focusedId();
    focusToldEarly_ = 0;
    // The bridge registers its object right after it reports itself active.
    QMetaObject::invokeMethod(this, &AtspiBridgeGuard::apply, Qt::QueuedConnection);
}

void AtspiBridgeGuard::apply() {
    QDBusConnection bus(kBridgeConnection);
    if (!bus.isConnected()) return;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kAccessibleRoot));
    if (bridge == nullptr || bridge == filter_) return;
    auto* filter = new AtspiCallFilter(bridge, neededOnRunningQt(), focusedByTool_, documentOf_, settle_, this);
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
