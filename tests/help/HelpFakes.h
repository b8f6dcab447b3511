/*
 * Stands in for the message boxes, the registry and the program starter in the help and About
 * tests. A test fills the fakes in advance, passes them to the code and then reads their public
 * lists and counters. Misuse, such as an unexpected dialog or a query on a closed key, is reported
 * as a test failure by the fake itself.
 */
#pragma once

#include "help/HelpWindow.h"
#include "platform/Dialogs.h"
#include "platform/PlatformError.h"
#include "platform/ProgramStarter.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

namespace lumarist::test {

// Compares by text, title and icon, so a test can check a whole list of messages at once, their
// order included.
struct Message {
    QString text;
    QString title;
    MessageIcon icon;
    friend bool operator==(const Message&, const Message&) = default;
};

// Records the message boxes; nothing else is ever asked here.
class RecordingDialogs : public Dialogs {
public:
    void messageBox(const QString& text, const QString& title, MessageIcon icon) override {
        messages.push_back({text, title, icon});
    }
    QString inputBox(const QString&, const QString&, const QString&) override {
        ADD_FAILURE() << "unexpected input box";
        return {};
    }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override {
        ADD_FAILURE() << "unexpected save dialog";
        return std::nullopt;
    }
    std::optional<QString> openFileName(const QString&) override {
        ADD_FAILURE() << "unexpected open dialog";
        return std::nullopt;
    }
    std::vector<Message> messages;
};

// A registry of keys and values held in memory, with the real one's buffer rule: a value whose
// data does not fit the caller's buffer cannot be read.
class FakeRegistry : public Registry {
public:
    void set(const QString& keyName, const QString& valueName, quint32 type,
             const QByteArray& bytes) {
        keys_[keyName][valueName] = RegistryData{type, bytes};
    }
    // The subscript creates the key without values; a key that is already there keeps its own.
    void addKey(const QString& keyName) { keys_[keyName]; }

    std::optional<Key> openKey(RegistryRoot root, const QString& keyName) override {
        // Keys are held without their root, so other roots are refused here; otherwise a value
        // would be found under any root.
        if (root != RegistryRoot::LocalMachine) return std::nullopt;
        const auto key = keys_.find(keyName);
        if (key == keys_.end()) return std::nullopt;
        // Handles count upwards and are not reused, so a second close of the same key is noticed
        // even when others have been opened since.
        const Key handle = nextHandle_++;
        open_[handle] = keyName;
        return handle;
    }
    std::optional<RegistryData> queryValue(Key key, const QString& valueName,
                                           qsizetype capacity) override {
        EXPECT_TRUE(open_.count(key)) << "query on a key that is not open";
        lastCapacity = capacity;
        const auto& values = keys_[open_[key]];
        const auto value = values.find(valueName);
        // Data that exactly fills the buffer is still returned: with a capacity of 1024, 1024
        // bytes pass and 1025 do not.
        if (value == values.end() || value->second.bytes.size() > capacity) return std::nullopt;
        return value->second;
    }
    void closeKey(Key key) override {
        EXPECT_EQ(open_.erase(key), 1u) << "closing a key that is not open";
    }

    qsizetype openKeys() const { return static_cast<qsizetype>(open_.size()); }
    qsizetype lastCapacity = 0;

private:
    std::map<QString, std::map<QString, RegistryData>> keys_;
    std::map<Key, QString> open_;
    Key nextHandle_ = 100;
};

// Records what it was asked to start; fails for the paths it is told to.
class FakeStarter : public ProgramStarter {
public:
    void start(const QString& programPath) override {
        // Noted before the failure check, so the list holds attempts that failed as well as those
        // that worked.
        started.push_back(programPath);
        if (failing.count(programPath)) {
            throw PlatformError(2, QStringLiteral("No such file or directory"));
        }
    }
    QStringList started;
    std::set<QString> failing;
};

}  // namespace lumarist::test
