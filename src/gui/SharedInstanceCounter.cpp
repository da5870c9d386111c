#include "gui/SharedInstanceCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestra::gui {

namespace {

constexpr const char* kGuardName = "counter.lock";
constexpr const char* kCounterName = "counter";
constexpr const char* kCopyPattern = "copy-*.lock";
constexpr int kGuardWaitMs = 10000;
constexpr qint64 kMaxCounterBytes = 32;

// The guard is held only for a few file operations; a guard left by a dead
// copy is recognised by its process id.
class CGuard
{
public:
    explicit CGuard(const QString& path) : lock_(path)
    {
        lock_.setStaleLockTime(0);
        locked_ = lock_.tryLock(kGuardWaitMs);
    }
    bool Locked() const { return locked_; }

private:
    QLockFile lock_;
    bool locked_ = false;
};

} // namespace

CSharedInstanceCounter::CSharedInstanceCounter(QString folder) : folder_(std::move(folder))
{
    if (folder_.isEmpty()) folder_ = DefaultFolder();
}

CSharedInstanceCounter::~CSharedInstanceCounter()
{
    if (acquired_) Release();
}

QString CSharedInstanceCounter::DefaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("Halvik-Kestra-instances"));
}

int CSharedInstanceCounter::ReadCounter() const
{
    QFile f(QDir(folder_).filePath(QLatin1String(kCounterName)));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const int value = QString::fromLatin1(f.read(kMaxCounterBytes)).trimmed().toInt(&ok);
    return ok ? value : -1;
}

bool CSharedInstanceCounter::WriteCounter(int value) const
{
    QSaveFile f(QDir(folder_).filePath(QLatin1String(kCounterName)));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray::number(value) + '\n');
    return f.commit();
}

int CSharedInstanceCounter::LiveCopies(const QString& ownName) const
{
    const QDir dir(folder_);
    int live = 0;
    for (const QString& name : dir.entryList({QLatin1String(kCopyPattern)}, QDir::Files)) {
        if (name == ownName) continue;
        QLockFile other(dir.filePath(name));
        other.setStaleLockTime(0); // only a dead owner makes it stale
        if (other.tryLock(0)) {
            other.unlock(); // removes the dead copy's file
        } else {
            ++live;
        }
    }
    return live;
}

int CSharedInstanceCounter::Acquire()
{
    if (acquired_) return instance_;
    instance_ = 0;
    if (!QDir().mkpath(folder_)) return instance_;
    CGuard guard(QDir(folder_).filePath(QLatin1String(kGuardName)));
    if (!guard.Locked()) return instance_;

    const int value = (LiveCopies(QString()) == 0 ? -1 : ReadCounter()) + 1;
    const QString ownName = QStringLiteral("copy-%1-%2.lock").arg(value).arg(QCoreApplication::applicationPid());
    auto alive = std::make_unique<QLockFile>(QDir(folder_).filePath(ownName));
    alive->setStaleLockTime(0);
    if (!alive->tryLock(0) || !WriteCounter(value)) return instance_;
    alive_ = std::move(alive);
    instance_ = value;
    acquired_ = true;
    return instance_;
}

int CSharedInstanceCounter::Release()
{
    if (!acquired_) return instance_;
    acquired_ = false;
    CGuard guard(QDir(folder_).filePath(QLatin1String(kGuardName)));
    const int value = ReadCounter() - 1;
    if (guard.Locked()) WriteCounter(value);
    alive_.reset(); // unlocks and removes this copy's file
    instance_ = value;
    return value;
}

} // namespace kestra::gui
