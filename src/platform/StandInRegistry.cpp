/*
 * Answers registry reads from a small table in memory, filled by looking for known programs on
 * disk. Opening a key with none open rebuilds the table, which holds one entry at most, and the
 * caller gets a number that stands for the entry until it is closed. Queries go through that
 * number, so the order is open, query, close.
 */
#include "platform/StandInRegistry.h"

#include <QStandardPaths>

namespace lumarist {

StandInRegistry::StandInRegistry() : programs_(sysInfoPrograms()) {}

StandInRegistry::StandInRegistry(const QStringList& searchFolders, const QStringList& programs)
    : searchFolders_(searchFolders), programs_(programs) {}

void StandInRegistry::search() {
    keys_.clear();
    const QStringList folders =
        searchFolders_ ? *searchFolders_
                       : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The order of the programs decides, not that of the folders: with hardinfo in the first
    // folder and hardinfo2 in the last, hardinfo2 is stored.
    for (const QString& program : programs_) {
        const QString path = QStandardPaths::findExecutable(program, folders);
        if (path.isEmpty()) continue;
        // Stored as the system stores a text value: in its code page, with the terminating NUL.
        QByteArray bytes = path.toLocal8Bit();
        bytes.append('\0');
        keys_.push_back({RegistryRoot::LocalMachine,
                         QString::fromLatin1(kSysInfoPathKey),
                         {{QString::fromLatin1(kSysInfoPathValue).toLower(),
                           RegistryData{kRegistryString, bytes}}}});
        break;
    }
}

QStringList StandInRegistry::sysInfoPrograms() {
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter")};
}

std::optional<Registry::Key> StandInRegistry::openKey(RegistryRoot root, const QString& keyName) {
    // The open keys point into what the last search found.
    if (open_.empty()) search();
    for (const StoredKey& key : keys_) {
        if (key.root == root && key.name.compare(keyName, Qt::CaseInsensitive) == 0) {
            open_[nextKey_] = &key;
            return nextKey_++;
        }
    }
    return std::nullopt;
}

std::optional<RegistryData> StandInRegistry::queryValue(Key key, const QString& valueName,
                                                        qsizetype capacity) {
    const auto open = open_.find(key);
    if (open == open_.end()) return std::nullopt;
    const auto value = open->second->values.find(valueName.toLower());
    // The size counts the terminating NUL: "/usr/bin/hardinfo2" has 18 characters and needs a
    // capacity of 19. A value that does not fit is refused whole, not cut.
    if (value == open->second->values.end() || value->second.bytes.size() > capacity) {
        return std::nullopt;
    }
    return value->second;
}

void StandInRegistry::closeKey(Key key) {
    open_.erase(key);
}

}  // namespace lumarist
