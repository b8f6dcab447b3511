#pragma once

#include "platform/Registry.h"

#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace lumarist {

// The registry on a system that has none: it knows one key, the path of a system-information
// program, which it answers with the first of the known programs installed in the search
// folders (or with nothing, when none is). Keys and value names match without regard to case.
// The folders are searched whenever a key is opened while none is open, so one registry serves
// a whole run and still finds a program installed after it began.
class StandInRegistry : public Registry {
public:
    // The folders of PATH as it is at each search, searched for the programs below.
    StandInRegistry();
    StandInRegistry(const QStringList& searchFolders, const QStringList& programs);

    static QStringList sysInfoPrograms();

    std::optional<Key> openKey(RegistryRoot root, const QString& keyName) override;
    std::optional<RegistryData> queryValue(Key key, const QString& valueName,
                                           qsizetype capacity) override;
    void closeKey(Key key) override;

private:
    struct StoredKey {
        RegistryRoot root;
        QString name;
        std::map<QString, RegistryData> values;  // by lower-case name
    };
    void search();

    std::optional<QStringList> searchFolders_;  // none: the folders of PATH
    QStringList programs_;
    std::vector<StoredKey> keys_;
    std::map<Key, const StoredKey*> open_;
    Key nextKey_ = 1;
};

}  // namespace lumarist
