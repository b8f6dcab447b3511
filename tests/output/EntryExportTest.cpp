#include "output/CommandLineCopy.h"
#include "output/EntryExport.h"

#include "support/Printers.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <algorithm>
#include <cerrno>

namespace lumarist {
namespace {

// What a POSIX shell makes of a word: the bytes printf receives as its argument.
QByteArray throughShell(const QByteArray& word) {
    // The word goes into the script without further quotes, so the shell has to undo the quoting
    // under test. printf %s adds no newline, which keeps the output equal to the argument byte for
    // byte.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QString::fromUtf8("printf %s " + word)});
    shell.waitForFinished();
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    return shell.readAllStandardOutput();
}

TEST(CommandLineCopyTest, EveryNameSurvivesTheShell) {
    // Each name aims at one hazard: blanks, single quotes, expansion, control characters,
    // globbing, and bytes that are not UTF-8, such as a lone \xc3 that starts a two-byte sequence.
    // The trailing newline would be lost if the quoting relied on command substitution, which
    // strips it.
    const QByteArray names[] = {
        "/plain",         "/with blank",     "/it's", "/''",
        "/$HOME `id` \\", "/new\nline\ttab", "/-n",   "/*?[a]",
        "/\xff\xfe bad",  "/caf\xc3\xa9 ok", "/\xc3", "/trailing\n",
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray quoted = shellQuoted(name);
        EXPECT_TRUE(QUtf8StringView(quoted).isValidUtf8());  // it goes on the clipboard as text
        // The comparison is on bytes, so a replacement character in place of \xff would fail here.
        EXPECT_EQ(throughShell(quoted), name);
    }
}

TEST(CommandLineCopyTest, SwitchesForTheLayout) {
    // Both paths are quoted though neither needs it, and the default width and cut length are
    // written out as switches.
    EXPECT_EQ(batchCommandLine("/usr/bin/lumarist", "/srv/x", ListingOptions()),
              "'/usr/bin/lumarist' '/srv/x' /nf 40 /hl 1000 /s listing.txt");
    ListingOptions every;
    every.layout.nameWidth = 120;
    every.layout.cutLength = 70;
    every.layout.columnHeading = namesOnlyColumnHeading(120);
    every.namesOnly = every.truncateNames = every.foldersAtTop = every.isoDates = true;
    every.breakHeading = every.totals = every.navigateOnly = true;
    // "/no" after "/nf", which would set the full column heading again; Navigate Only changes
    // no text and has no switch.
    EXPECT_EQ(batchCommandLine("/p", "/a b", every),
              "'/p' '/a b' /nf 120 /hl 70 /tn /ft /no /iso /bh /tot /s listing.txt");
    // Names Only under the full heading (Spacing after Names Only): "/no" before "/nf".
    every.layout.columnHeading = fullColumnHeading(120);
    // Only columnHeading differs from the call before, so the place of "/no" follows from the
    // heading text and not from namesOnly alone.
    EXPECT_EQ(batchCommandLine("/p", "/a", every),
              "'/p' '/a' /no /nf 120 /hl 70 /tn /ft /iso /bh /tot /s listing.txt");
}

// A snapshot of hostile names and every kind of entry; the exports give them in the listing's
// order, not in the order read.
EntrySnapshot hostileEntries() {
    // Folders take the first indexes and files follow: 0 to 2 are the folders, 3 is
    // "line\r\nbreak" and 7 is "gone". The set calls below use these numbers, so adding a folder
    // shifts those of the files.
    const std::vector<QByteArray> folders{"locked", "dir", "broken"};
    const NameList files{"line\r\nbreak", "fifo", "a,b \"q\"", "bad\xff", "gone"};
    EntrySnapshot snapshot;
    snapshot.start("/x", folders, std::make_shared<const NameList>(files));
    snapshot.setUnreadable(0, EACCES);
    // The values are size, seconds, attributes and nanoseconds; the 5 comes back as "modified_ns"
    // in the JSON and is not visible in the CSV.
    snapshot.setRead(1, {4096, 0, kDirectory | kHidden, 5});
    snapshot.setUnreadable(2, EIO);
    snapshot.setRead(3, {1, 1'000'000'000, 0});
    snapshot.setRead(4, {0, 0, kSystem});
    snapshot.setRead(5, {12, 0, kReadOnly});
    snapshot.setRead(6, {3, 60, kAlias});
    return snapshot;  // "gone" vanished before its turn: Absent
}

TEST(EntryExportTest, CsvRecords) {
    // Folders and files are merged in one order by name, and "gone" has no record. A field with a
    // comma, quote or line break is quoted, with inner quotes doubled; \xff becomes U+FFFD.
    // Unreadable entries keep name and kind and leave the other fields empty.
    EXPECT_EQ(csvRecords(hostileEntries()),
              "name,kind,size,modified,attributes\r\n"
              "\"a,b \"\"q\"\"\",file,12,1970-01-01T00:00:00+00:00,R\r\n"
              "bad\xef\xbf\xbd,link,3,1970-01-01T00:01:00+00:00,L\r\n"
              "broken,error,,,\r\n"
              "dir,folder,4096,1970-01-01T00:00:00+00:00,HF\r\n"
              "fifo,special,0,1970-01-01T00:00:00+00:00,S\r\n"
              "\"line\r\nbreak\",file,1,2001-09-09T01:46:40+00:00,\r\n"
              "locked,denied,,,\r\n");
}

TEST(EntryExportTest, JsonLines) {
    // U+FFFD loses the original byte, so a name that is not UTF-8 also gets "name_base64": the
    // bytes of "bad\xff" give "YmFk/w==". Unreadable entries have null for size and date and no
    // "modified_ns".
    EXPECT_EQ(
        jsonLines(hostileEntries()),
        "{\"name\":\"a,b \\\"q\\\"\",\"kind\":\"file\",\"size\":12,"
        "\"modified\":\"1970-01-01T00:00:00+00:00\",\"modified_ns\":0,\"attributes\":\"R\"}\n"
        "{\"name\":\"bad\xef\xbf\xbd\",\"name_base64\":\"YmFk/w==\",\"kind\":\"link\","
        "\"size\":3,\"modified\":\"1970-01-01T00:01:00+00:00\",\"modified_ns\":0,\"attributes\":"
        "\"L\"}\n"
        "{\"name\":\"broken\",\"kind\":\"error\",\"size\":null,\"modified\":null,"
        "\"attributes\":\"\"}\n"
        "{\"name\":\"dir\",\"kind\":\"folder\",\"size\":4096,"
        "\"modified\":\"1970-01-01T00:00:00+00:00\",\"modified_ns\":5,\"attributes\":\"HF\"}\n"
        "{\"name\":\"fifo\",\"kind\":\"special\",\"size\":0,"
        "\"modified\":\"1970-01-01T00:00:00+00:00\",\"modified_ns\":0,\"attributes\":\"S\"}\n"
        "{\"name\":\"line\\r\\nbreak\",\"kind\":\"file\",\"size\":1,"
        "\"modified\":\"2001-09-09T01:46:40+00:00\",\"modified_ns\":0,\"attributes\":\"\"}\n"
        "{\"name\":\"locked\",\"kind\":\"denied\",\"size\":null,\"modified\":null,"
        "\"attributes\":\"\"}\n");
}

// Made in parts side by side, the records are the same as made at once, each part whole records
// in their turn, the CSV header once at the start: at every part count, and past the parts a
// folder of that size is worth.
TEST(EntryExportTest, PartsPutTogetherAreTheWhole) {
    for (const std::size_t count : {0, 5, 30'011}) {
        NameList files;
        for (std::size_t i = 0; i < count; ++i) {
            // Names out of their listing order, a hostile one now and then.
            QByteArray name = "n" + QByteArray::number(qulonglong((i * 7919) % 100'003));
            if (i % 997 == 0) name += ",\"q\"\r\n\xff";
            files.push_back(name);
        }
        EntrySnapshot snapshot;
        snapshot.start("/x", {}, std::make_shared<const NameList>(files));
        for (std::size_t i = 0; i < count; ++i) {
            if (i % 1013 == 0)
                snapshot.setUnreadable(i, EACCES);
            else
                snapshot.setRead(i, {qint64(i), qint64(i) * 86'399, i % 3 == 0 ? kReadOnly : 0,
                                     quint32(i % 1000)});
        }
        const QByteArray csv = csvRecords(snapshot), json = jsonLines(snapshot);
        for (const std::size_t asked : {1, 2, 3, 4, 64}) {
            SCOPED_TRACE(std::to_string(count) + " entries in " + std::to_string(asked));
            const std::size_t expected = std::clamp<std::size_t>(count / 8192, 1, asked);
            const std::vector<QByteArray> csvParts = csvRecordParts(snapshot, asked);
            const std::vector<QByteArray> jsonParts = jsonLineParts(snapshot, asked);
            ASSERT_EQ(csvParts.size(), expected);
            ASSERT_EQ(jsonParts.size(), expected);
            QByteArray csvWhole, jsonWhole;
            for (std::size_t k = 0; k < expected; ++k) {
                EXPECT_EQ(csvParts[k].startsWith("name,kind"), k == 0);
                if (count > 0) {
                    EXPECT_TRUE(csvParts[k].endsWith("\r\n"));
                    EXPECT_TRUE(jsonParts[k].endsWith("}\n"));
                }
                csvWhole += csvParts[k];
                jsonWhole += jsonParts[k];
            }
            EXPECT_TRUE(csvWhole == csv);
            EXPECT_TRUE(jsonWhole == json);
            EXPECT_EQ(json.count('\n'), qsizetype(count));
        }
    }
}

// Every byte a JSON string may not hold as it is, escaped, between runs that are copied whole.
TEST(EntryExportTest, JsonEscapesEachControlQuoteAndBackslash) {
    const NameList files{"\x01lead", "back\\slash", "del\x7f", "tab\tend\x1f", "\"\""};
    EntrySnapshot snapshot;
    snapshot.start("/x", {}, std::make_shared<const NameList>(files));
    for (std::size_t i = 0; i < files.size(); ++i) snapshot.setRead(i, {0, 0, 0});
    QByteArray names;
    for (const QByteArray& line : jsonLines(snapshot).split('\n'))
        names += line.mid(0, line.indexOf(",\"kind\"")) + '\n';
    EXPECT_EQ(names,
              "{\"name\":\"\\\"\\\"\"\n"
              "{\"name\":\"\\u0001lead\"\n"
              "{\"name\":\"back\\\\slash\"\n"
              "{\"name\":\"del\\u007f\"\n"
              "{\"name\":\"tab\\tend\\u001f\"\n"
              "\n");
}

// The same escapes wherever the byte falls in a long name, beside accented letters: what runs
// need no escape is passed over eight bytes at a time.
TEST(EntryExportTest, JsonEscapesAtEveryPlaceOfALongName) {
    const std::pair<char, QByteArray> escapes[] = {
        {'"', "\\\""},       {'\\', "\\\\"},      {'\n', "\\n"}, {'\x01', "\\u0001"},
        {'\x1f', "\\u001f"}, {'\x7f', "\\u007f"}, {' ', " "},    {'!', "!"}};
    const QByteArray accent = "\xC3\xA9";  // é
    for (const auto& [byte, escaped] : escapes) {
        for (int at = 0; at < 20; ++at) {
            const QByteArray before =
                QByteArray(at % 3, 'x') + accent.repeated(at / 3) + QByteArray(at % 2, '#');
            const QByteArray name = before + byte + accent + QByteArray(19 - at, 'y');
            EXPECT_EQ(jsonString(name),
                      '"' + before + escaped + accent + QByteArray(19 - at, 'y') + '"')
                << int(byte) << " at " << at;
        }
    }
}

TEST(EntryExportTest, IsoDateCarriesTheZoneOffset) {
    // TZ belongs to the whole process, and tzset() makes the C library read it again after each
    // change.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    // The instant is 01:46:40 UTC; adding 5:30 gives 07:16:40. New York, on summer time at four
    // hours behind, is still on the evening before.
    EXPECT_EQ(isoDateTime(1'000'000'000), "2001-09-09T07:16:40+05:30");
    qputenv("TZ", "America/New_York");
    tzset();
    EXPECT_EQ(isoDateTime(1'000'000'000), "2001-09-08T21:46:40-04:00");
    qputenv("TZ", "UTC");
    tzset();
}

}  // namespace
}  // namespace lumarist
