/*
 * Keeps the two-level tree of applications and windows, with the intervals that time them, and
 * writes it to and reads it from a keyed archive. Opening and closing intervals goes through
 * setActive(), which also drives the timer of a linked job event; totals are summed from the
 * intervals on request. Parents own their children and children refer back weakly. Nodes have to
 * be held by a shared pointer, because adopting an interval calls shared_from_this(). A separate
 * registry finds application nodes by name and has to be kept in step by the callers.
 */
#include "timing/monitor/ZYRAppMonitor.h"

#include "foundation/SharedInstances.h"
#include "foundation/dates/Clock.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/OrderedDictionary.h"
#include "timing/TimingLogging.h"
#include "timing/monitor/AppMonitorKeys.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QBuffer>
#include <QColorSpace>

using namespace Qt::StringLiterals;

const QString ZYRAppMonitor::ArchiveClassName = u"ZYRAppMonitor"_s;

namespace {

// Both members hold the same keys: the hash finds a node, the list remembers the order for
// searches. A node usually has two keys, its title and its appName, so there can be more keys than
// nodes.
struct Registry
{
    QHash<QString, ZYRAppMonitorPtr> monitors;
    QStringList order;
};

Registry &registry()
{
    static constinit SharedInstance<Registry> slot(SharedInstances::Stage::Tables);
    return slot.ensure();
}

// A save writes each application's icon once more for every one of its windows, one after
// the other: the last icon's PNG serves them all, as encoding would give the same bytes.
QByteArray pngData(const QImage &image)
{
    // One cache for each thread, so no lock is needed.
    thread_local QImage lastImage;
    thread_local QByteArray lastData;
    if (image.isNull())
        return {};
    // Besides the pixels, what the PNG writer stores of an image.
    const bool same = image == lastImage && image.dotsPerMeterX() == lastImage.dotsPerMeterX() && image.dotsPerMeterY() == lastImage.dotsPerMeterY()
        && image.offset() == lastImage.offset() && image.text() == lastImage.text() && image.colorSpace() == lastImage.colorSpace();
    if (same)
        return lastData;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    lastImage = image;
    lastData = data;
    return data;
}

// A save holds each application's icon once more for every one of its windows, one after
// the other: the image read from the last icon's PNG serves the next ones of the same bytes.
QImage imageFromPng(const QByteArray &data)
{
    thread_local QByteArray lastData;
    thread_local QImage lastImage;
    // The null test covers the first call, where empty data would equal the empty lastData, and
    // has data that could not be decoded tried again.
    if (lastImage.isNull() || data != lastData) {
        lastImage = QImage::fromData(data, "PNG");
        lastData = data;
    }
    return lastImage;
}

} // namespace

void ZYRAppMonitor::registerArchiveClasses()
{
    Archivable::registerClass<ZYRAppMonitor>(ArchiveClassName);
    ZYRAppUseLog::registerArchiveClass();
}

QStringList ZYRAppMonitor::archiveClassNames()
{
    return {ArchiveClassName, ZYRAppUseLog::ArchiveClassName};
}

ZYRAppMonitorPtr ZYRAppMonitor::appMonitorForKey(const QString &key)
{
    return registry().monitors.value(key);
}

void ZYRAppMonitor::addAppMonitor(const ZYRAppMonitorPtr &monitor)
{
    Registry &table = registry();
    // If both names are the same, the second round only stores the same node again. A key that is
    // already taken moves to the new node but keeps its place in the order.
    for (const QString &key : {monitor->title(), monitor->appName()}) {
        if (key.isNull())
            continue;
        if (!table.monitors.contains(key))
            table.order.append(key);
        table.monitors.insert(key, monitor);
    }
}

void ZYRAppMonitor::removeAppMonitor(const ZYRAppMonitor &monitor)
{
    Registry &table = registry();
    // The keys are read from the node as it is now, so it has to leave the registry under the
    // names it was added with. Rename it after removing it, then add it again.
    for (const QString &key : {monitor.title(), monitor.appName()}) {
        if (!key.isNull() && table.monitors.remove(key))
            table.order.removeOne(key);
    }
}

QStringList ZYRAppMonitor::registeredKeys()
{
    return registry().order;
}

void ZYRAppMonitor::clearRegistry()
{
    registry() = {};
}

ZYRAppMonitorPtr ZYRAppMonitor::forApplication(const QString &appName, const QString &title, const QImage &image)
{
    auto monitor = std::make_shared<ZYRAppMonitor>();
    // Both names are cut to the bound that initWithCoder() checks; a longer one would make the
    // saved node unreadable.
    monitor->m_appName = appName.left(AppMonitorKeys::MaxTitleLength);
    monitor->m_title = title.left(AppMonitorKeys::MaxTitleLength);
    monitor->setImage(image);
    return monitor;
}

void ZYRAppMonitor::setImage(const QImage &image)
{
    m_image = image;
    // Dropped so that scaledImage() makes a new one from the new icon.
    m_scaledImage = {};
}

QImage ZYRAppMonitor::scaledImage() const
{
    // Fitted with its proportions kept: a 64 × 32 icon becomes 16 × 8. The result is cached in a
    // mutable member, so a const node changes here.
    if (m_scaledImage.isNull() && !m_image.isNull())
        m_scaledImage = m_image.scaled(ScaledImageSide, ScaledImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return m_scaledImage;
}

void ZYRAppMonitor::setScaledImage(const QImage &image)
{
    // An archive holds only the small icon, so after reading it has to serve as the full one too.
    m_image = image;
    m_scaledImage = image;
}

QList<ZYRAppUseLogPtr> ZYRAppMonitor::useLogs() const
{
    // As soon as there is one window node, the node's own intervals no longer show here.
    if (m_children.isEmpty())
        return m_useLogs;
    QList<ZYRAppUseLogPtr> logs;
    for (const ZYRAppMonitorPtr &child : m_children)
        logs.append(child->m_useLogs);
    return logs;
}

void ZYRAppMonitor::adopt(const ZYRAppUseLogPtr &log)
{
    // Throws std::bad_weak_ptr if no shared pointer holds this node.
    log->setAppMonitor(shared_from_this());
}

void ZYRAppMonitor::setUseLogs(const QList<ZYRAppUseLogPtr> &logs)
{
    m_useLogs = logs;
    // Null entries go first, as adopt() dereferences each interval.
    m_useLogs.removeAll(nullptr);
    for (const ZYRAppUseLogPtr &log : std::as_const(m_useLogs))
        adopt(log);
}

void ZYRAppMonitor::insertUseLog(const ZYRAppUseLogPtr &log, qsizetype index)
{
    adopt(log);
    // An index out of range is moved to the nearest end: -1 inserts first, a large one appends.
    m_useLogs.insert(std::clamp<qsizetype>(index, 0, m_useLogs.size()), log);
}

void ZYRAppMonitor::removeUseLogAt(qsizetype index)
{
    if (index < 0 || index >= m_useLogs.size()) {
        qCWarning(lcTiming).noquote() << u"Tried to remove object beyond index %1"_s.arg(index);
        return;
    }
    m_useLogs.removeAt(index);
}

void ZYRAppMonitor::removeUseLogs(const QList<ZYRAppUseLogPtr> &logs)
{
    // Compares pointers, not dates, so another interval of the same times stays. The active flag
    // is not touched, and a caller that takes the open interval of an active node has to see to
    // it.
    const auto dropped = [&logs](const ZYRAppUseLogPtr &log) { return logs.contains(log); };
    // A loaded application lists its windows' intervals itself as well, so both levels have to be
    // searched.
    m_useLogs.removeIf(dropped);
    for (const ZYRAppMonitorPtr &child : std::as_const(m_children))
        child->m_useLogs.removeIf(dropped);
}

void ZYRAppMonitor::setChildren(const QList<ZYRAppMonitorPtr> &children)
{
    m_children = children;
    m_children.removeAll(nullptr);
    for (const ZYRAppMonitorPtr &child : std::as_const(m_children)) {
        // A weak reference: a strong one would make parent and child keep each other alive.
        child->m_parent = weak_from_this();
        m_windows.insert(child->title(), child);
    }
}

void ZYRAppMonitor::insertChild(const ZYRAppMonitorPtr &child, qsizetype index)
{
    child->m_parent = weak_from_this();
    m_children.insert(std::clamp<qsizetype>(index, 0, m_children.size()), child);
    m_windows.insert(child->title(), child);
}

void ZYRAppMonitor::removeChildAt(qsizetype index)
{
    if (index < 0 || index >= m_children.size()) {
        qCWarning(lcTiming).noquote() << u"Tried to remove object from children beyond index %1"_s.arg(index);
        return;
    }
    const ZYRAppMonitorPtr child = m_children.takeAt(index);
    // A sibling of the same title may have taken over the entry, which then has to stay.
    if (m_windows.value(child->title()) == child)
        m_windows.remove(child->title());
}

ZYRAppMonitorPtr ZYRAppMonitor::appMonitorForWindowTitle(const QString &title) const
{
    // A null string equals an empty one as a hash key, so without this test it would find a window
    // titled "".
    if (title.isNull())
        return nullptr;
    return m_windows.value(title);
}

ZYRAppMonitorPtr ZYRAppMonitor::createChildForWindowWithTitle(const QString &title)
{
    // The lookup by title does not cut, so callers have to cut a title to the same length before
    // they search, or they would make a new node each time.
    QString name = title.left(AppMonitorKeys::MaxTitleLength);
    if (title.isNull()) {
        qCWarning(lcTiming) << "not nil title to create child window for app monitor";
        name = u"no-title-give"_s;
    }
    auto child = std::make_shared<ZYRAppMonitor>();
    // The appName stays null, which is how a window node is told from an application when an
    // interval's application is looked up.
    child->m_title = name;
    child->m_image = m_image;
    insertChild(child, m_children.size());
    return child;
}

void ZYRAppMonitor::setActive(bool active)
{
    // Repeating a state does nothing, so polling an active node does not open a second interval.
    if (active == m_active)
        return;
    const QDateTime now = Clock::current().now();
    if (active) {
        auto log = std::make_shared<ZYRAppUseLog>();
        log->setStartDate(now);
        // Appended, since updateUseLogTimes() takes the last interval for the running one.
        insertUseLog(log, m_useLogs.size());
    } else {
        for (const ZYRAppUseLogPtr &log : useLogs()) {
            // A clock set back never closes an interval before it began.
            if (!log->endDate().isValid())
                log->setEndDate(std::max(now, log->startDate()));
        }
    }
    activateTimerForAssociatedJobEvent(active);
    m_active = active;
}

void ZYRAppMonitor::activateTimerForAssociatedJobEvent(bool active)
{
    if (m_jobEventID.isEmpty())
        return;
    // Looked up by its identifier each time and not held, so an event that has gone simply gives
    // null here.
    const auto jobEvent = std::dynamic_pointer_cast<TimedJobEventSpec>(InterfaceHooks::current().jobEventListEntry(m_jobEventID));
    if (!jobEvent)
        return;
    // The event's timer can also be run by other means, so its own state is asked before it is
    // started or stopped.
    if (active && !jobEvent->timerRunning())
        jobEvent->startTimer(nullptr);
    else if (!active && jobEvent->timerRunning())
        jobEvent->stopTimer(nullptr);
}

qint64 ZYRAppMonitor::totalSeconds() const
{
    qint64 total = 0;
    // Own intervals count only on a node without windows. A loaded application lists those of its
    // windows too, and adding both would count them twice.
    if (m_children.isEmpty()) {
        for (const ZYRAppUseLogPtr &log : m_useLogs)
            total += log->seconds();
        return total;
    }
    for (const ZYRAppMonitorPtr &child : m_children)
        total += child->totalSeconds();
    return total;
}

QString ZYRAppMonitor::formattedTime() const
{
    // 3,725 seconds give "01:02:05". Two is the least width, not the greatest: 360,000 seconds
    // give "100:00:00".
    const qint64 total = totalSeconds();
    return u"%1:%2:%3"_s.arg(qlonglong(total / 3600), 2, 10, QLatin1Char('0'))
        .arg(qlonglong(total % 3600 / 60), 2, 10, QLatin1Char('0'))
        .arg(qlonglong(total % 60), 2, 10, QLatin1Char('0'));
}

void ZYRAppMonitor::updateUseLogTimes()
{
    if (m_children.isEmpty()) {
        if (!m_useLogs.isEmpty())
            m_useLogs.constLast()->updateFormattedTime();
        return;
    }
    // Takes the last window node that has intervals, which need not be the active one; for the
    // running text, call this on the window node itself.
    for (auto it = m_children.crbegin(); it != m_children.crend(); ++it) {
        if (!(*it)->m_useLogs.isEmpty()) {
            (*it)->m_useLogs.constLast()->updateFormattedTime();
            return;
        }
    }
}

void ZYRAppMonitor::clearUseLogs()
{
    m_useLogs.clear();
    // Also empties window nodes that someone else still holds. The active flags stay as they are,
    // so an active node should be set inactive first.
    for (const ZYRAppMonitorPtr &child : std::as_const(m_children))
        child->clearUseLogs();
    m_children.clear();
    m_windows.clear();
}

void ZYRAppMonitor::clearSelfAndUseLogs()
{
    removeAppMonitor(*this);
    m_windows.remove(m_title);
    clearUseLogs();
}

void ZYRAppMonitor::encodeWithCoder(KeyedArchiver &coder) const
{
    namespace K = AppMonitorKeys;
    // A missing value is written as a null object, so the dictionary has the same five keys for
    // each node.
    const QVariant null = QVariant::fromValue(ArchivablePtr());
    const QByteArray image = pngData(scaledImage());
    OrderedDictionary values;
    // The active flag and the linked job event are not among the values, so a node read back is
    // inactive and unlinked.
    values.entries = {{K::AppName, m_appName.isNull() ? null : QVariant(m_appName)},
                      {K::ScaledImage, image.isEmpty() ? null : QVariant(image)},
                      {K::UseLogs, KeyedArchiver::objectList(useLogs())},
                      {K::Children, KeyedArchiver::objectList(m_children)},
                      {K::Title, m_title.isNull() ? null : QVariant(m_title)}};
    coder.encodeValue(QVariant::fromValue(values), K::KeyedValues);
}

namespace {

template<typename T>
std::optional<QList<std::shared_ptr<T>>> objectsOf(const QVariant &value)
{
    QList<std::shared_ptr<T>> objects;
    // A missing list counts as empty, while a value of another type, or one item of another class,
    // refuses the whole list.
    if (!value.isValid())
        return objects;
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList items = value.toList();
    objects.reserve(items.size());
    for (const QVariant &item : items) {
        auto object = std::dynamic_pointer_cast<T>(item.value<ArchivablePtr>());
        if (!object)
            return std::nullopt;
        objects.append(object);
    }
    return objects;
}

bool optionalText(const QVariant &value)
{
    return !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().size() <= AppMonitorKeys::MaxTitleLength);
}

} // namespace

bool ZYRAppMonitor::initWithCoder(KeyedUnarchiver &coder)
{
    namespace K = AppMonitorKeys;
    const QVariant stored = coder.decodeValue(K::KeyedValues);
    if (stored.typeId() != QMetaType::QVariantMap) {
        coder.fail(u"a node without its values"_s);
        return false;
    }
    const QVariantMap values = stored.toMap();
    const QVariant image = values.value(K::ScaledImage);
    const auto logs = objectsOf<ZYRAppUseLog>(values.value(K::UseLogs));
    const auto children = objectsOf<ZYRAppMonitor>(values.value(K::Children));
    // Everything is checked before the first member is set, so a refused node keeps the values it
    // had.
    if (!optionalText(values.value(K::AppName)) || !optionalText(values.value(K::Title)) || !logs || !children
        || (image.isValid() && (image.typeId() != QMetaType::QByteArray || image.toByteArray().size() > K::MaxImageBytes))) {
        coder.fail(u"a node of other values than its names, icon, intervals and windows"_s);
        return false;
    }
    // The tree has two levels: an application and its windows.
    for (const ZYRAppMonitorPtr &child : *children) {
        if (!child->children().isEmpty()) {
            coder.fail(u"a window node with windows of its own"_s);
            return false;
        }
    }
    // A value that is missing becomes a null string and not just an empty one, which keeps a
    // window node recognisable.
    m_appName = values.value(K::AppName).toString();
    m_title = values.value(K::Title).toString();
    if (image.isValid())
        setScaledImage(imageFromPng(image.toByteArray()));
    // Children first, so that the intervals end up referring to this node, as saved.
    setChildren(*children);
    setUseLogs(*logs);
    return true;
}
