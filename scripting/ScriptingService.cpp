/*
 * Serves the scripting tree by dispatching its D-Bus calls through Qt's meta-object system.
 * handleMessage() finds the ScriptObject at the path, then answerProperties() or answerMethod()
 * picks the child adaptor that carries the interface and reads, writes or invokes it. While
 * adaptor code runs, a Call stands on m_calls, and an error put there through failCall() replaces
 * the result. Objects below the root are made by path(), and only then can a script reach them or
 * introspect() list them.
 */
#include "scripting/ScriptingService.h"

#include "scripting/ApplicationAdaptor.h"
#include "scripting/ClientAdaptor.h"
#include "scripting/InvoiceAdaptor.h"
#include "scripting/JobEventAdaptor.h"
#include "scripting/PaymentAdaptor.h"
#include "scripting/ProjectAdaptor.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptPath.h"
#include "scripting/ScriptingLogging.h"
#include "scripting/TemplateAdaptor.h"
#include "scripting/ToDoAdaptor.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>

#include <array>

using namespace Qt::StringLiterals;

const QString ScriptingService::ServiceName = u"com.zyrsoftware.Juvo"_s;
const QString ScriptingService::NetworkServiceName = u"com.zyrsoftware.Juvo.Network"_s;
const QString ScriptingService::PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;

ScriptingService::ScriptingService(QDBusConnection connection, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_connection(std::move(connection))
{
}

ScriptingService::~ScriptingService()
{
    // m_name is set only after the bus granted it, so a start() that failed leaves no name to
    // release. The name goes before the tree, so that nobody finds the name with nothing behind
    // it.
    if (!m_name.isEmpty())
        m_connection.unregisterService(m_name);
    if (m_application)
        m_connection.unregisterObject(ScriptPath::Root, QDBusConnection::UnregisterTree);
}

bool ScriptingService::start(bool network, QString *error)
{
    // Each failing step returns through this, so the reason reaches the log even when the caller
    // passes no error string.
    const auto failed = [error](const QString &reason) {
        qCWarning(lcScripting).noquote() << reason;
        if (error)
            *error = reason;
        return false;
    };
    if (!m_connection.isConnected())
        return failed(u"no session bus: %1"_s.arg(m_connection.lastError().message()));
    if (!m_application) {
        m_application = new ScriptObject(*this, ApplicationAdaptor::UniqueID, this);
        new ApplicationAdaptor(m_application);
        // SubPath brings calls for every path below the root to handleMessage() as well, so the
        // single objects need no registration of their own.
        if (!m_connection.registerVirtualObject(ScriptPath::Root, this, QDBusConnection::SubPath))
            return failed(u"the path %1 is taken"_s.arg(ScriptPath::Root));
    }
    const QString name = network ? NetworkServiceName : ServiceName;
    // The name comes after the tree because a script may call as soon as the name appears.
    // DontQueueService makes a name held by another process fail at once; otherwise the bus would
    // put this one in line for it.
    const auto reply = m_connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return failed(u"the name %1 is taken"_s.arg(name));
    m_name = name;
    return true;
}

// The folder is also the last part of the interface name in interfaceOf(), so changing a text here
// changes both the paths and the interfaces that scripts use.
QString ScriptingService::folderOf(Kind kind)
{
    switch (kind) {
    case Kind::Client:
        return u"Client"_s;
    case Kind::Project:
        return u"Project"_s;
    case Kind::JobEvent:
        return u"JobEvent"_s;
    case Kind::ToDo:
        return u"ToDo"_s;
    case Kind::Invoice:
        return u"Invoice"_s;
    case Kind::Payment:
        return u"Payment"_s;
    case Kind::Template:
        return u"Template"_s;
    }
    return {};
}

QString ScriptingService::interfaceOf(Kind kind)
{
    return u"com.zyrsoftware.Juvo."_s + folderOf(kind);
}

QDBusObjectPath ScriptingService::path(Kind kind, const QString &identifier, const QString &owner)
{
    if (identifier.isEmpty())
        return QDBusObjectPath(ScriptPath::None);
    const QString path = ScriptPath::of(folderOf(kind), identifier);
    // operator[] puts a null entry in for a new path and make() fills it. The reference into the
    // hash is held meanwhile, so nothing that make() runs may add to m_objects: growing the hash
    // would leave the reference dangling.
    ScriptObject *&object = m_objects[path];
    if (!object)
        object = make(kind, identifier);
    // A to-do or document moved to another holder is found there.
    if (!owner.isEmpty())
        object->setOwner(owner);
    return QDBusObjectPath(path);
}

QList<QDBusObjectPath> ScriptingService::paths(Kind kind, const QStringList &identifiers, const QString &owner)
{
    QList<QDBusObjectPath> paths;
    paths.reserve(identifiers.size());
    // An empty identifier gives "/" in its place, so the result keeps the order and length of the
    // list.
    for (const QString &identifier : identifiers)
        paths.append(path(kind, identifier, owner));
    return paths;
}

QString ScriptingService::identifierOf(Kind kind, const QDBusObjectPath &path)
{
    // This only decodes the text. The path may name an object that was never made, or something
    // that no longer exists.
    return ScriptPath::identifierOf(folderOf(kind), path.path()).value_or(QString());
}

ScriptObject *ScriptingService::make(Kind kind, const QString &identifier)
{
    // The service is the parent and deletes the object with itself. The adaptor made below becomes
    // a child of the object in turn; no pointer to it is kept, since adaptorFor() and introspect()
    // find it among the children.
    auto *object = new ScriptObject(*this, identifier, this);
    switch (kind) {
    case Kind::Client:
        new ClientAdaptor(object);
        break;
    case Kind::Project:
        new ProjectAdaptor(object);
        break;
    case Kind::JobEvent:
        new JobEventAdaptor(object);
        break;
    case Kind::ToDo:
        new ToDoAdaptor(object);
        break;
    case Kind::Invoice:
        new InvoiceAdaptor(object);
        break;
    case Kind::Payment:
        new PaymentAdaptor(object);
        break;
    case Kind::Template:
        new TemplateAdaptor(object);
        break;
    }
    return object;
}

void ScriptingService::announce(const QString &path, const QString &interface, const QVariantMap &changed) const
{
    QDBusMessage signal = QDBusMessage::createSignal(path, PropertiesInterface, u"PropertiesChanged"_s);
    // The last argument lists properties that changed without a value being sent. It stays empty
    // because each one announced carries its new value.
    signal << interface << changed << QStringList();
    m_connection.send(signal);
}

bool ScriptingService::failCall(QDBusError::ErrorType type, const QString &reason)
{
    // With no call open there is no reply to put the error in; false tells ScriptObject::fail() to
    // log it.
    if (m_calls.isEmpty())
        return false;
    // The innermost call is the one whose adaptor code is running. A call that arrived while an
    // outer one waits is finished and removed before the outer one goes on, so the error lands on
    // the right one.
    Call &call = *m_calls.last();
    // The first refusal is the reason; what follows from it adds nothing.
    if (!call.error) {
        call.error = type;
        call.reason = reason;
    }
    return true;
}

ScriptObject *ScriptingService::objectAt(const QString &path) const
{
    // The application object is kept apart from m_objects, hence the test for the root. A folder
    // such as Client has no object, so its path gives null although introspect() lists it.
    return path == ScriptPath::Root ? m_application : m_objects.value(path);
}

QObject *ScriptingService::adaptorFor(ScriptObject &object, const QString &interface) const
{
    for (QObject *child : object.children()) {
        const QMetaObject *meta = child->metaObject();
        // Children without this class info are no adaptors and are passed over. D-Bus lets a
        // caller leave the interface out; the first adaptor then answers.
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && (interface.isEmpty() || QLatin1String(meta->classInfo(info).value()) == interface))
            return child;
    }
    return nullptr;
}

namespace {

const QString IntrospectableInterface = u"org.freedesktop.DBus.Introspectable"_s;
// The document around the interfaces and nodes of a path, with the standard interfaces
// every object answers.
const QString IntrospectionHead = uR"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)"_s;

// The adaptor must carry the class info; introspect() tests for it before calling this.
QString interfaceName(const QObject &adaptor)
{
    const QMetaObject *meta = adaptor.metaObject();
    return QLatin1String(meta->classInfo(meta->indexOfClassInfo("D-Bus Interface")).value());
}

// The value a message carries, as the type the adaptor takes; nothing when it is another.
std::optional<QVariant> asType(QVariant value, QMetaType type)
{
    // The value given to Set arrives wrapped in a variant. It is unwrapped first because what it
    // holds may itself be a QDBusArgument, which the next step has to convert.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Qt leaves arrays, maps and structures of registered types undecoded until the wanted type is
    // known. The signatures are compared before decoding, so that data of another shape is never
    // read as this type.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        QVariant converted(type);
        if (QDBusMetaType::typeToSignature(type) == nullptr || argument.currentSignature() != QLatin1String(QDBusMetaType::typeToSignature(type))
            || !QDBusMetaType::demarshall(argument, type, converted.data()))
            return std::nullopt;
        return converted;
    }
    // Numbers are not converted: a signed integer sent for an unsigned parameter is refused, and
    // the caller's error names the signature it should have sent, here u.
    if (value.metaType() != type)
        return std::nullopt;
    return value;
}

QString signatureOf(QMetaType type)
{
    const char *signature = QDBusMetaType::typeToSignature(type);
    return signature ? QLatin1String(signature) : QString();
}

} // namespace

QDBusMessage ScriptingService::answerProperties(const QDBusMessage &message, ScriptObject &object)
{
    const QVariantList arguments = message.arguments();
    const QString member = message.member();
    const QString interface = arguments.value(0).toString();
    QObject *adaptor = adaptorFor(object, interface);
    if (!adaptor)
        return message.createErrorReply(QDBusError::UnknownInterface, u"no interface %1 at %2"_s.arg(interface, message.path()));
    const QMetaObject *meta = adaptor->metaObject();
    if (member == u"GetAll"_s) {
        QVariantMap values;
        // Starting at the offset leaves out inherited properties such as QObject's objectName,
        // which are no part of the interface.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Each property gets a Call of its own, so a refusal drops that property alone and
            // does not carry over to the next. Get, by contrast, answers a refusal with the error.
            Call call;
            m_calls.append(&call);
            const QVariant value = property.read(adaptor);
            m_calls.removeLast();
            // A value the user's rules hide is left out rather than read as something else.
            if (!call.error)
                values.insert(QLatin1String(property.name()), value);
        }
        return message.createReply(QVariant::fromValue(values));
    }
    const QString name = arguments.value(1).toString();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    // This catches both an unknown name, whose index is -1, and an inherited property, whose index
    // lies below the offset.
    if (index < meta->propertyOffset())
        return message.createErrorReply(QDBusError::UnknownProperty, u"%1 has no property %2"_s.arg(interface, name));
    const QMetaProperty property = meta->property(index);
    Call call;
    // The list holds a pointer to a local, so there must be no return between here and
    // removeLast(). That is why the branches below only fill in the reply.
    m_calls.append(&call);
    QDBusMessage reply;
    if (member == u"Get"_s) {
        const QVariant value = property.read(adaptor);
        // Get is declared to return a variant, so the value is wrapped; sent bare, it would have
        // the property's own signature.
        reply = message.createReply(QVariant::fromValue(QDBusVariant(value)));
    } else if (!property.isWritable()) {
        reply = message.createErrorReply(QDBusError::PropertyReadOnly, u"%1 is read only"_s.arg(name));
    } else if (const auto value = asType(arguments.value(2), property.metaType())) {
        // A setter refuses through ScriptObject::fail(), which sets call.error; the empty reply
        // made next is then dropped in favour of the error.
        property.write(adaptor, *value);
        reply = message.createReply();
    } else {
        reply = message.createErrorReply(QDBusError::InvalidArgs, u"%1 takes the type %2"_s.arg(name, signatureOf(property.metaType())));
    }
    m_calls.removeLast();
    if (call.error)
        return message.createErrorReply(*call.error, call.reason);
    return reply;
}

QDBusMessage ScriptingService::answerMethod(const QDBusMessage &message, ScriptObject &object)
{
    QObject *adaptor = adaptorFor(object, message.interface());
    if (!adaptor)
        return message.createErrorReply(QDBusError::UnknownInterface, u"no interface %1 at %2"_s.arg(message.interface(), message.path()));
    const QMetaObject *meta = adaptor->metaObject();
    const QVariantList arguments = message.arguments();
    // Only the adaptor's own public slots count as methods of the interface. Signals, and what it
    // inherits from QObject, such as deleteLater(), cannot be called from the bus.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Public || QLatin1String(method.name()) != message.member())
            continue;
        // The first slot of the name decides. A wrong count ends the search, so an overload or a
        // shorter form further down is not tried, and a script must give every argument.
        if (method.parameterCount() != arguments.size())
            return message.createErrorReply(QDBusError::InvalidArgs, u"%1 takes %2 arguments"_s.arg(message.member()).arg(method.parameterCount()));
        QVariantList values;
        for (int p = 0; p < method.parameterCount(); ++p) {
            // All arguments are checked before the slot runs, so a bad one is refused without the
            // slot having done part of its work.
            const auto value = asType(arguments.at(p), method.parameterMetaType(p));
            if (!value) {
                return message.createErrorReply(
                    QDBusError::InvalidArgs, u"argument %1 of %2 has the type %3"_s.arg(p + 1).arg(message.member(), signatureOf(method.parameterMetaType(p))));
            }
            values.append(*value);
        }
        // invoke() matches the arguments by the type names the slot declares.
        QList<QByteArray> typeNames;
        // QMetaMethod::invoke() takes ten arguments at most, so a slot offered here may not
        // declare more. Entries left empty count as absent.
        std::array<QGenericArgument, 10> generic;
        for (int p = 0; p < method.parameterCount(); ++p) {
            typeNames.append(method.parameterTypeName(p));
            // QGenericArgument stores bare pointers. The names therefore stay in typeNames, and
            // the values are all collected beforehand: appending to values now could move them and
            // leave earlier pointers dangling.
            generic[p] = QGenericArgument(typeNames.last().constData(), values[p].constData());
        }
        const QByteArray returnName = method.typeName();
        // invoke() writes the result into storage that must already hold an object of the return
        // type. For a void slot the variant stays invalid, which later selects a reply without a
        // value.
        QVariant result = method.returnMetaType().id() == QMetaType::Void ? QVariant() : QVariant(method.returnMetaType());
        Call call;
        m_calls.append(&call);
        // The direct connection runs the slot before invoke() returns, so that the result and any
        // recorded error are complete when they are looked at below.
        const bool invoked = method.invoke(adaptor, Qt::DirectConnection, QGenericReturnArgument(returnName.constData(), result.data()), generic[0], generic[1],
                                           generic[2], generic[3], generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]);
        m_calls.removeLast();
        // A refused slot still returns something, often an empty value; looking at the error first
        // keeps that from reaching the script as a result.
        if (call.error)
            return message.createErrorReply(*call.error, call.reason);
        if (!invoked)
            return message.createErrorReply(QDBusError::Failed, u"%1 could not be called"_s.arg(message.member()));
        return result.isValid() ? message.createReply(result) : message.createReply();
    }
    return message.createErrorReply(QDBusError::UnknownMethod, u"%1 has no method %2"_s.arg(message.interface(), message.member()));
}

bool ScriptingService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // False leaves the message to Qt. From here on the answer is true even for errors, because a
    // reply has been sent and a call may have only one.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // This comes before the object is looked up because folders have no object, yet a tool walking
    // the tree must be able to introspect them.
    if (message.interface() == IntrospectableInterface) {
        connection.send(message.createReply(QString(IntrospectionHead + introspect(message.path()) + u"</node>\n"_s)));
        return true;
    }
    ScriptObject *object = objectAt(message.path());
    if (!object) {
        connection.send(message.createErrorReply(QDBusError::UnknownObject, u"no object at %1"_s.arg(message.path())));
        return true;
    }
    connection.send(message.interface() == PropertiesInterface ? answerProperties(message, *object) : answerMethod(message, *object));
    return true;
}

// Gives only the inside of the document; handleMessage() puts the head before it and the closing
// node tag after it. The loops take the same properties and slots that answerProperties() and
// answerMethod() accept, so a change to one selection needs the same change in the other.
QString ScriptingService::introspect(const QString &path) const
{
    QString xml;
    if (ScriptObject *object = objectAt(path)) {
        for (QObject *adaptor : object->children()) {
            const QMetaObject *meta = adaptor->metaObject();
            if (meta->indexOfClassInfo("D-Bus Interface") < 0)
                continue;
            xml += u"  <interface name=\"%1\">\n"_s.arg(interfaceName(*adaptor));
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                xml += u"    <property name=\"%1\" type=\"%2\" access=\"%3\"/>\n"_s.arg(QLatin1String(property.name()), signatureOf(property.metaType()),
                                                                                        property.isWritable() ? u"readwrite"_s : u"read"_s);
            }
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Public)
                    continue;
                xml += u"    <method name=\"%1\">\n"_s.arg(QLatin1String(method.name()));
                const QList<QByteArray> names = method.parameterNames();
                for (int p = 0; p < method.parameterCount(); ++p) {
                    xml += u"      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n"_s.arg(QLatin1String(names.value(p)),
                                                                                            signatureOf(method.parameterMetaType(p)));
                }
                // A void slot gets no out argument, matching the empty reply that answerMethod()
                // sends for it.
                if (method.returnMetaType().id() != QMetaType::Void)
                    xml += u"      <arg type=\"%1\" direction=\"out\"/>\n"_s.arg(signatureOf(method.returnMetaType()));
                xml += u"    </method>\n"_s;
            }
            xml += u"  </interface>\n"_s;
        }
    }
    // The nodes below the path: the kinds' folders, then their objects.
    const QString prefix = path + u'/';
    QSet<QString> children;
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        // Keeps the first element after the prefix. For an object at Client/a_2db below the root,
        // the root lists Client and the Client folder lists a_2db; the set merges the many objects
        // that share a folder.
        if (it.key().startsWith(prefix))
            children.insert(it.key().mid(prefix.size()).section(u'/', 0, 0));
    }
    // The hash has no fixed order; sorting gives the same text for the same objects.
    QStringList sorted(children.cbegin(), children.cend());
    sorted.sort();
    for (const QString &child : sorted)
        xml += u"  <node name=\"%1\"/>\n"_s.arg(child);
    return xml;
}
