#pragma once
// The instance counter shared by every running copy of the program. Each
// copy takes the counter's value after an increment as its instance number
// and decrements it at exit; a copy that dies never decrements, so later
// copies get higher numbers until every copy has ended.
//
// Backing: a folder holding the counter value and one lock file per live
// copy. A lock file whose owner has died is stale and is swept; when no live
// copy is left the counter starts again from -1, as memory shared between
// processes would vanish with the last of them.

#include <QLockFile>
#include <QString>

#include <memory>

namespace kestra::gui {

class CSharedInstanceCounter
{
public:
    // `folder` empty: the per-user runtime folder.
    explicit CSharedInstanceCounter(QString folder = {});
    ~CSharedInstanceCounter();
    CSharedInstanceCounter(const CSharedInstanceCounter&) = delete;
    CSharedInstanceCounter& operator=(const CSharedInstanceCounter&) = delete;

    // Increments and returns this copy's instance number (0 for the first
    // copy). Falls back to 0 when the folder cannot be used.
    int Acquire();
    // Decrements; returns the counter's new value. Also done by the destructor.
    int Release();

    int InstanceNumber() const { return instance_; }
    const QString& Folder() const { return folder_; }

    static QString DefaultFolder();

private:
    int ReadCounter() const;
    bool WriteCounter(int value) const;
    int LiveCopies(const QString& ownName) const;

    QString folder_;
    int instance_ = 0;
    bool acquired_ = false;
    std::unique_ptr<QLockFile> alive_;
};

} // namespace kestra::gui
