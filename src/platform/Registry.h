#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace lumarist {

// The registry's predefined root keys, as their 32-bit handle values.
enum class RegistryRoot : quint32 {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
};

// Value types the program tells apart.
inline constexpr quint32 kRegistryString = 1;  // text, usually stored with its terminating NUL
inline constexpr quint32 kRegistryNumber = 4;  // 32-bit number, least significant byte first

// Where the system keeps the path of its system-information program: a program path, or the
// folder that holds MSINFO32.EXE.
inline constexpr char kSysInfoPathKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr char kSysInfoPathValue[] = "PATH";
inline constexpr char kSysInfoFolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr char kSysInfoFolderValue[] = "MSINFO";

struct RegistryData {
    quint32 type = 0;
    QByteArray bytes;  // exactly the stored bytes, in the system's code page for texts
};

// The system's configuration registry, in the shape of its three calls: open a key, query one
// value into a buffer of a given size, close the key. Keys are only ever opened for reading.
// Windows answers through advapi32; elsewhere a small stand-in answers what it can.
class Registry {
public:
    using Key = quintptr;

    virtual ~Registry() = default;
    // The open key, or nothing when the key does not exist or cannot be read.
    virtual std::optional<Key> openKey(RegistryRoot root, const QString& keyName) = 0;
    // The value's type and data, or nothing when the value does not exist or its data does not
    // fit in capacity bytes.
    virtual std::optional<RegistryData> queryValue(Key key, const QString& valueName,
                                                   qsizetype capacity) = 0;
    virtual void closeKey(Key key) = 0;
};

}  // namespace lumarist
