#include "transforms/ListingCompare.h"

#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

#include <QHash>
#include <QTimeZone>
#include <algorithm>

namespace lumarist {

namespace {

constexpr int kFolderNameLimit = 31;  // TruncateNames keeps this much of a folder's name
constexpr int kFileNameLimit = 40;
// How many ends a long name cut after its name field may have: the blanks between the size,
// the date, its AM/PM word and the attributes.
constexpr int kNameEndsTried = 8;

EntryKind kindOf(const EntryNow& entry) {
    return entry.folder ? EntryKind::Folder : EntryKind::File;
}

QByteArray nameField(const EntryNow& entry) {
    return entry.folder ? entry.shown + kFolderMark : entry.shown;
}

QByteArray withoutTrailingBlanks(QByteArray text) {
    while (text.endsWith(' ')) text.chop(1);
    return text;
}

QByteArrayView withoutTrailingBlanks(QByteArrayView text) {
    while (text.endsWith(' ')) text.chop(1);
    return text;
}

// The name a saved entry's name field holds, without " <FOLDER>".
QByteArray bareName(const SavedEntry& saved) {
    return saved.folder && saved.shown.endsWith(kFolderMark)
               ? saved.shown.left(saved.shown.size() - qsizetype(sizeof(kFolderMark) - 1))
               : saved.shown;
}

// The name field TruncateNames makes of a name now; empty when it leaves the name whole.
QByteArray truncatedField(const EntryNow& now) {
    const int limit = now.folder ? kFolderNameLimit : kFileNameLimit;
    if (characterCount(now.shown) <= limit) return {};
    return leftCharacters(now.shown, limit) + (now.folder ? QByteArray(kFolderMark) : QByteArray());
}

// Entries now under one key, taken in the listing's order. A key is a name's bytes and, for a
// folder, the folder mark after them; it is kept as a view of the name and a flag, so that no
// name is copied to be looked up. The cursor of each key passes its taken entries once, so
// names that show alike pair in linear time.
class Buckets {
public:
    Buckets(std::vector<bool>& taken, std::size_t expected) : taken_(taken) {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        slots_.assign(slots, kNone);
        keys_.reserve(expected);
        items_.reserve(expected);
        following_.reserve(expected);
    }

    // Adds `index` under the key `name` followed by the folder mark when `folder`.
    void add(QByteArrayView name, bool folder, std::size_t index) {
        const Key key = keyOf(name, folder);
        quint32& slot = find(key);
        const auto item = static_cast<quint32>(items_.size());
        items_.push_back(static_cast<quint32>(index));
        following_.push_back(kNone);
        if (slot == kNone) {
            slot = static_cast<quint32>(keys_.size());
            keys_.push_back({key, item, item});
            return;
        }
        Group& group = keys_[slot];
        following_[group.last] = item;
        group.last = item;
        if (group.next == kNone) group.next = item;
    }

    // A key this table keeps the bytes of, for keys made here rather than viewed in a name.
    void add(QByteArray key, std::size_t index) {
        const QByteArray& kept = made_.emplace_back(std::move(key));
        add(QByteArrayView(kept), false, index);
    }

    // Whether `name` (looked up as take looks it up) is the key of `key` and `folder` (added as
    // add adds it), without a hash.
    static bool sameKey(QByteArrayView name, QByteArrayView key, bool folder) {
        const Key a = bareKey(name, false), b = bareKey(key, folder);
        return a.folder == b.folder && a.name == b.name;
    }

    std::optional<std::size_t> take(QByteArrayView name) {
        if (keys_.empty()) return std::nullopt;
        const quint32 slot = find(keyOf(name, false));
        if (slot == kNone) return std::nullopt;
        Group& group = keys_[slot];
        while (group.next != kNone && taken_[items_[group.next]])
            group.next = following_[group.next];
        if (group.next == kNone) return std::nullopt;
        const std::size_t index = items_[group.next];
        group.next = following_[group.next];
        taken_[index] = true;
        return index;
    }

private:
    static constexpr quint32 kNone = 0xFFFFFFFFu;
    static constexpr qsizetype kMarkLength = qsizetype(sizeof(kFolderMark) - 1);

    // A key ending in the folder mark is kept as the bytes before it and the flag, whichever
    // way it came: a folder's name, or a name that holds the mark's text.
    struct Key {
        QByteArrayView name;
        quint32 hash = 0;
        bool folder = false;
        bool operator==(const Key& other) const {
            return hash == other.hash && folder == other.folder && name == other.name;
        }
    };
    struct Group {
        Key key;
        quint32 next;  // the first item of the key not passed yet
        quint32 last;  // the last one added
    };

    static Key bareKey(QByteArrayView name, bool folder) {
        if (!folder && name.endsWith(QByteArrayView(kFolderMark))) {
            name.chop(kMarkLength);
            folder = true;
        }
        return {name, 0, folder};
    }
    static Key keyOf(QByteArrayView name, bool folder) {
        Key key = bareKey(name, folder);
        key.hash = quint32(qHash(key.name, std::size_t(key.folder)));
        return key;
    }

    // The slot of `key`, or the empty one where it belongs.
    quint32& find(const Key& key) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
            quint32& slot = slots_[at];
            if (slot == kNone || keys_[slot].key == key) return slot;
        }
    }

    std::vector<bool>& taken_;
    std::vector<quint32> slots_;      // indices into keys_, open addressing
    std::vector<Group> keys_;         // one per distinct key
    std::vector<quint32> items_;      // the entry of each item, in the order added
    std::vector<quint32> following_;  // the next item of the same key
    std::vector<QByteArray> made_;
};

QByteArray letters(int attributes) {
    return AttributeCode(attributes).trimmed();
}

// What the entries of a folder mostly share, made once for all of them rather than once each:
// the local time of the time seen last, the letters of the attribute value seen last.
class SharedFacts {
public:
    const LocalTime& localTimeOf(qint64 seconds) {
        if (!time_ || seconds_ != seconds) {
            time_ = localTime(seconds);
            seconds_ = seconds;
        }
        return *time_;
    }
    const QByteArray& lettersOf(int attributes) {
        if (!letters_ || attributes_ != attributes) {
            letters_ = letters(attributes);
            attributes_ = attributes;
        }
        return *letters_;
    }

private:
    qint64 seconds_ = 0;
    std::optional<LocalTime> time_;
    int attributes_ = 0;
    std::optional<QByteArray> letters_;
};

bool sameWallClock(const WallClock& saved, const LocalTime& t) {
    const int year = saved.twoDigitYear ? ((t.year % 100) + 100) % 100 : t.year;
    return saved.year == year && saved.month == t.month && saved.day == t.day &&
           saved.hour == t.hour && saved.minute == t.minute && saved.second == t.second;
}

// Whether two sets of attribute letters tell the same kind, as a text listing tells it: the
// letters of a link and of a special file, in their order.
bool sameKindLetters(QByteArrayView a, QByteArrayView b) {
    const auto kindLetter = [](QByteArrayView letters, qsizetype& at) {
        while (at < letters.size() && letters[at] != 'L' && letters[at] != 'S') ++at;
        return at < letters.size() ? letters[at++] : '\0';
    };
    qsizetype i = 0, j = 0;
    for (;;) {
        const char x = kindLetter(a, i);
        if (x != kindLetter(b, j)) return false;
        if (x == '\0') return true;
    }
}

void compareFacts(ComparedEntry& entry, const SavedListing& listing, const ListingLocale& locale,
                  SharedFacts& shared) {
    const SavedEntry& saved = *entry.saved;
    const EntryNow& now = *entry.now;
    if (!now.readable()) {
        // A cut line tells an unreadable folder by the same cut of its line now.
        const bool unreadableThen =
            saved.denied || (saved.cut && now.folder && listing.cutLength > 0 &&
                             withoutTrailingBlanks(displayName(CutLine(
                                 unreadableFolderLine(now.shown, now.error), listing.cutLength))) ==
                                 withoutTrailingBlanks(saved.line));
        entry.change = unreadableThen ? Change::Same : Change::NowDenied;
        return;
    }
    if (saved.denied) {
        entry.changed = kReadableAgain;
        entry.change = Change::Changed;
        return;
    }
    if (saved.hasFacts) {
        if (saved.sizeValue != now.facts.size) entry.changed |= kSizeChanged;
        if (saved.dateForm == SavedDate::Exact) {
            if (saved.seconds != now.facts.modified ||
                (saved.hasNanoseconds &&
                 saved.nanoseconds != static_cast<int>(now.facts.nanoseconds)))
                entry.changed |= kDateChanged;
        } else if (saved.dateForm == SavedDate::WallClock) {
            if (!sameWallClock(saved.wallClock, shared.localTimeOf(now.facts.modified)))
                entry.changed |= kDateChanged;
        } else if (saved.dateForm == SavedDate::Unreadable) {
            entry.dateUnread = true;
        }
        const QByteArray& lettersNow = shared.lettersOf(now.facts.attributes);
        if (saved.attributes != lettersNow) entry.changed |= kAttributesChanged;
        const bool kindDiffers =
            listing.exact ? saved.type != now.type : !sameKindLetters(saved.attributes, lettersNow);
        if (kindDiffers) entry.changed |= kKindChanged;
        if (!saved.sha256.isEmpty() && !now.sha256.isEmpty() && saved.sha256 != now.sha256)
            entry.changed |= kContentChanged;
    } else if (saved.cut && listing.nameWidth > 0) {
        // Compared on what survives: the line now, made and cut as the saved one was.
        const EntryOptions options{listing.nameWidth, listing.namesOnly, false,
                                   listing.isoDates ? DateForm::Iso : DateForm::Regional};
        const QByteArray line = CutLine(
            entryLine(now.shown, kindOf(now), now.facts, options, locale), listing.cutLength);
        // The saved line passed the display rule when it was read: so does this one.
        if (withoutTrailingBlanks(displayName(line)) != withoutTrailingBlanks(saved.line))
            entry.changed |= kCutLineChanged;
    }
    entry.change = entry.changed != 0 ? Change::Changed : Change::Same;
}

QByteArray rightAligned(const QByteArray& text, int width) {
    const qsizetype length = characterCount(text);
    return length < width ? QByteArray(width - length, ' ') + text : text;
}

QByteArray filled(const QByteArray& text, int width) {
    const qsizetype length = characterCount(text);
    return length < width ? text + QByteArray(width - length, ' ') : text;
}

// A saved date as this listing writes dates: a record's instant in this run's form, a text
// listing's as it stood.
QByteArray savedDate(const SavedEntry& saved, const CompareTextOptions& options,
                     const ListingLocale& locale) {
    if (saved.dateForm == SavedDate::Exact)
        return entryDateText(saved.seconds, locale, options.dates);
    return saved.date;
}

QByteArray savedSize(const SavedEntry& saved, const ListingLocale& locale) {
    return saved.dateForm == SavedDate::Exact ? groupedNumber(saved.sizeValue, locale) : saved.size;
}

QByteArray savedLine(const SavedEntry& saved, const CompareTextOptions& options,
                     const ListingLocale& locale) {
    if (saved.denied && !saved.reason.isEmpty()) return saved.shown + " - " + saved.reason;
    if (saved.denied)
        return saved.folder ? bareName(saved) + kDeniedMark : saved.shown + " - unreadable";
    if (!saved.hasFacts) return saved.shown;
    return filled(saved.shown, options.nameWidth) + ' ' +
           rightAligned(savedSize(saved, locale), 15) + ' ' + savedDate(saved, options, locale) +
           ' ' + rightAligned(saved.attributes, 10);
}

QByteArray currentLine(const EntryNow& now, const CompareTextOptions& options,
                       const ListingLocale& locale) {
    if (!now.readable()) {
        // A file that cannot be read has no line in a listing; here it must have one.
        if (now.folder) return unreadableFolderLine(now.shown, now.error);
        return now.shown + " - " +
               (now.type == EntryType::Denied
                    ? QByteArray("Permission denied")
                    : PlatformError::fromErrno(now.error).description().toUtf8());
    }
    return entryLine(now.shown, kindOf(now), now.facts,
                     {options.nameWidth, false, false, options.dates}, locale);
}

QByteArray changedNames(unsigned changed) {
    QByteArray names;
    const auto add = [&names](const char* name) {
        if (!names.isEmpty()) names += ", ";
        names += name;
    };
    if (changed & kSizeChanged) add("size");
    if (changed & kDateChanged) add("date");
    if (changed & kAttributesChanged) add("attributes");
    if (changed & kKindChanged) add("kind");
    if (changed & kCutLineChanged) add("cut line");
    if (changed & kReadableAgain) add("readable again");
    if (changed & kContentChanged) add("content");
    return names;
}

char marker(Change change) {
    switch (change) {
        case Change::New:
            return '+';
        case Change::Gone:
            return '-';
        case Change::Changed:
            return '*';
        case Change::NowDenied:
            return '!';
        case Change::Same:
            return '=';
    }
    return '?';
}

// The entries of a text listing paired with the entries now, by the names the listing shows.
void pairByShownNames(const SavedListing& saved, const EntriesNow& now,
                      std::vector<const EntryNow*>& pairedNow, std::vector<bool>& taken,
                      std::vector<bool>& partial) {
    const auto paired = [&now](std::optional<std::size_t> index) -> const EntryNow* {
        return index ? &now[*index] : nullptr;
    };
    // Exact names first, a cut line's too when its whole name field survived the cut. A saved
    // name field cannot tell a name's own trailing blanks from its fill, so names now are looked
    // up without theirs; a folder's field ends in its mark, which ends in no blank.
    const auto key = [](const EntryNow& entry) {
        return entry.folder ? QByteArrayView(entry.shown)
                            : withoutTrailingBlanks(QByteArrayView(entry.shown));
    };
    const auto pairedLater = [&saved](const SavedEntry& entry) {
        return entry.cut && (saved.nameWidth == 0 || characterCount(entry.line) <= saved.nameWidth);
    };
    // While nothing moved, the saved entry's name is the next entry's now, which is then the
    // first one left of that name: the look-up's answer without the table. The table holds the
    // entries now from the first that does not answer so.
    std::size_t at = 0, next = 0;
    for (; at < saved.entries.size(); ++at) {
        const SavedEntry& entry = saved.entries[at];
        partial[at] = entry.cut;
        if (pairedLater(entry)) continue;
        if (next == now.size() || !Buckets::sameKey(entry.shown, key(now[next]), now[next].folder))
            break;
        taken[next] = true;
        pairedNow[at] = &now[next++];
    }
    Buckets byName(taken, now.size() - next);
    for (std::size_t i = next; i < now.size(); ++i) byName.add(key(now[i]), now[i].folder, i);
    for (; at < saved.entries.size(); ++at) {
        const SavedEntry& entry = saved.entries[at];
        partial[at] = entry.cut;
        if (pairedLater(entry)) continue;
        pairedNow[at] = paired(byName.take(entry.shown));
    }
    // Then names TruncateNames shortened, by the shortened form of each name now: when a saved
    // name left unpaired has the length of one. Most listings have none, and need no such table.
    std::vector<std::size_t> shortened;
    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        const SavedEntry& entry = saved.entries[s];
        if (pairedNow[s] != nullptr || entry.cut) continue;
        const int limit = entry.folder ? kFolderNameLimit : kFileNameLimit;
        if (characterCount(bareName(entry)) == limit) shortened.push_back(s);
    }
    if (!shortened.empty()) {
        Buckets byTruncated(taken, now.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            const QByteArray field = truncatedField(now[i]);
            if (!field.isEmpty()) byTruncated.add(field, i);
        }
        for (const std::size_t s : shortened) {
            pairedNow[s] = paired(byTruncated.take(saved.entries[s].shown));
            partial[s] = pairedNow[s] != nullptr;
        }
    }
    if (saved.cutLength == 0) return;
    // Last, lines cut inside the name field: by the same cut of each name field now, whole or
    // shortened.
    Buckets byCut(taken, 2 * now.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        for (const QByteArray& field : {nameField(now[i]), truncatedField(now[i])}) {
            if (!field.isEmpty())
                byCut.add(withoutTrailingBlanks(leftCharacters(field, saved.cutLength)), i);
        }
    }
    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        const SavedEntry& entry = saved.entries[s];
        if (pairedNow[s] != nullptr || !entry.cut) continue;
        const QByteArray line = withoutTrailingBlanks(entry.line);
        pairedNow[s] = paired(byCut.take(line));
        // A name longer than the name field, cut after it: the name ends at one of the last
        // blanks of the line.
        qsizetype end = line.size();
        for (int tried = 0; pairedNow[s] == nullptr && tried < kNameEndsTried; ++tried) {
            end = line.lastIndexOf(' ', end - 1);
            if (end <= 0) break;
            pairedNow[s] = paired(byName.take(withoutTrailingBlanks(line.left(end))));
        }
    }
}

// The entries of a JSON Lines record paired with the entries now by their raw names.
void pairByRawNames(const SavedListing& saved, const EntriesNow& now,
                    std::vector<const EntryNow*>& pairedNow, std::vector<bool>& taken) {
    // In turn while nothing moved, as with the names shown.
    std::size_t next = 0;
    for (; next < saved.entries.size() && next < now.size(); ++next) {
        if (saved.entries[next].native != now[next].native) break;
        taken[next] = true;
        pairedNow[next] = &now[next];
    }
    Buckets byNative(taken, now.size() - next);
    for (std::size_t i = next; i < now.size(); ++i) byNative.add(now[i].native, false, i);
    for (std::size_t s = next; s < saved.entries.size(); ++s) {
        if (const std::optional<std::size_t> index = byNative.take(saved.entries[s].native))
            pairedNow[s] = &now[*index];
    }
}

// Puts the compared entries in the listing's order of their name fields; the first
// `savedCount` are the saved entries in their order, the rest the new ones in theirs. Sorted on
// keys made once: a key made in every comparison would be made log n times over. A key is a view
// of the name field; only a folder's field now is made, its name and mark.
void sortEntries(std::vector<ComparedEntry>& entries, std::size_t savedCount) {
    std::vector<QByteArray> folderFields;
    std::vector<std::pair<QByteArrayView, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ComparedEntry& entry = entries[i];
        if (entry.now == nullptr)
            keys.emplace_back(entry.saved->shown, i);
        else if (!entry.now->folder)
            keys.emplace_back(entry.now->shown, i);
        else
            keys.emplace_back(folderFields.emplace_back(nameField(*entry.now)), i);
    }
    // The saved lines come in the listing's order and the new entries in the order of the
    // listing now, as a rule: then the two runs are merged, which keeps equal keys in the order a
    // stable sort keeps them, in one pass instead of a sort's log n.
    const auto less = [](const auto& a, const auto& b) { return listLess(a.first, b.first); };
    const auto newStart = keys.begin() + qsizetype(savedCount);
    if (std::is_sorted(keys.begin(), newStart, less) && std::is_sorted(newStart, keys.end(), less))
        std::inplace_merge(keys.begin(), newStart, keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), less);
    // Entries already in order, as when nothing is new, stay where they are.
    bool inOrder = true;
    for (std::size_t i = 0; inOrder && i < keys.size(); ++i) inOrder = keys[i].second == i;
    if (!inOrder) {
        std::vector<ComparedEntry> sorted;
        sorted.reserve(keys.size());
        for (const auto& key : keys) sorted.push_back(entries[key.second]);
        entries = std::move(sorted);
    }
}

void countChanges(Comparison& result) {
    for (const ComparedEntry& entry : result.entries) {
        switch (entry.change) {
            case Change::New:
                ++result.newCount;
                break;
            case Change::Gone:
                ++result.goneCount;
                break;
            case Change::Changed:
                ++result.changedCount;
                break;
            case Change::NowDenied:
                ++result.deniedCount;
                break;
            case Change::Same:
                ++result.sameCount;
                break;
        }
        if (entry.partial) ++result.partialCount;
        if (entry.dateUnread) ++result.unreadDateCount;
    }
}

}  // namespace

EntryNow entryNow(const FolderEntry& entry) {
    EntryNow now;
    now.facts = entry.facts;
    now.native = entry.native;
    now.shown = entry.shown;
    now.error = entry.error;
    now.type = entry.type;
    now.folder = entry.isFolder;
    return now;
}

EntriesNow entriesNow(const EntrySnapshot& snapshot) {
    EntriesNow now;
    const std::vector<std::size_t> order = snapshot.listingOrder();
    now.reserve(order.size());
    for (const std::size_t i : order) {
        const EntryRecord& record = snapshot.record(i);
        const QByteArrayView name = snapshot.name(i);
        EntryNow& entry = now.emplace_back();
        entry.native = QByteArray::fromRawData(name.data(), name.size());
        entry.shown = displayName(entry.native);
        entry.type = record.type;
        entry.folder = record.isFolder();
        if (!record.unreadable()) entry.facts = snapshot.facts(i);
        entry.error = record.error;
    }
    return now;
}

Comparison compareListing(const SavedListing& saved, const EntriesNow& now,
                          const ListingLocale& locale, NowOrder order) {
    Comparison result;
    std::vector<const EntryNow*> pairedNow(saved.entries.size(), nullptr);
    std::vector<bool> taken(now.size(), false);
    std::vector<bool> partial(saved.entries.size(), false);
    if (saved.exact)
        pairByRawNames(saved, now, pairedNow, taken);
    else
        pairByShownNames(saved, now, pairedNow, taken, partial);

    result.entries.reserve(saved.entries.size() + now.size());
    SharedFacts shared;
    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        ComparedEntry entry;
        entry.saved = &saved.entries[s];
        entry.now = pairedNow[s];
        entry.partial = partial[s];
        if (entry.now == nullptr)
            entry.change = Change::Gone;
        else
            compareFacts(entry, saved, locale, shared);
        result.entries.push_back(entry);
    }
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (taken[n]) continue;
        ComparedEntry entry;
        entry.change = Change::New;
        entry.now = &now[n];
        result.entries.push_back(entry);
    }
    // Nothing new, nothing gone and every entry paired with the one in its place now: then the
    // entries are in the order of the entries now, and when that is the listing's, it is the
    // order the sort would keep.
    bool inTurn = order == NowOrder::Listing && saved.entries.size() == now.size();
    for (std::size_t i = 0; inTurn && i < now.size(); ++i) inTurn = pairedNow[i] == &now[i];
    if (!inTurn) sortEntries(result.entries, saved.entries.size());
    countChanges(result);
    return result;
}

QByteArray comparisonSummary(const Comparison& comparison) {
    QByteArray text = QByteArray::number(comparison.newCount) + " new, " +
                      QByteArray::number(comparison.goneCount) + " gone, " +
                      QByteArray::number(comparison.changedCount) + " changed, " +
                      QByteArray::number(comparison.deniedCount) + " unreadable, " +
                      QByteArray::number(comparison.sameCount) + " same";
    if (comparison.partialCount > 0)
        text += ", " + QByteArray::number(comparison.partialCount) + " compared in part (~)";
    if (comparison.unreadDateCount > 0)
        text += ", " + QByteArray::number(comparison.unreadDateCount) + " dates not read";
    return text;
}

QByteArray comparisonText(const Comparison& comparison, const SavedListing& saved,
                          const QByteArray& heading, const CompareTextOptions& options,
                          const ListingLocale& locale) {
    const int width = options.nameWidth;
    QByteArray text = heading;
    if (saved.tree) {
        text += QByteArray(
                    "Compared with the saved record of the whole tree (JSON Lines): paths, "
                    "kinds, sizes, times, attributes") +
                (saved.hashes ? " and contents (SHA-256)" : "") + " exactly\r\n";
    } else if (saved.exact) {
        text +=
            "Compared with the saved record of the entries (JSON Lines): names, kinds, "
            "sizes, times and attributes exactly\r\n";
    } else {
        QByteArray savedHeading;
        for (const QByteArray& line : saved.heading) savedHeading += line;
        text += "Compared with the saved listing: " + savedHeading + "\r\n";
        // A text listing records no time zone: its times are taken as wall-clock times here.
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        text += "Its times are read as wall-clock times in this run's time zone" +
                (zone.isEmpty() ? QByteArray() : " (" + zone + ")") + "\r\n";
    }
    text += "\r\n";
    text += "   " + fullColumnHeading(width) + ' ' + rightAligned("Old Bytes", 15) + ' ' +
            " Old Date Modified  " + ' ' + "Old Attrib" + "  Changed\r\n";
    text += QByteArray(width + 88 + 21, '=') + "\r\n";
    for (const ComparedEntry& entry : comparison.entries) {
        if (entry.change == Change::Same && options.same == SameEntries::Left && !entry.dateUnread)
            continue;
        text += marker(entry.change);
        text += entry.partial ? '~' : ' ';
        text += ' ';
        if (entry.now == nullptr) {
            text += savedLine(*entry.saved, options, locale);
        } else {
            text += currentLine(*entry.now, options, locale);
        }
        if (entry.change == Change::Changed && entry.saved != nullptr) {
            const SavedEntry& old = *entry.saved;
            const unsigned changed = entry.changed;
            const QByteArray date = savedDate(old, options, locale);
            if (changed & (kSizeChanged | kDateChanged | kAttributesChanged | kKindChanged)) {
                text +=
                    ' ' + rightAligned(
                              changed & kSizeChanged ? savedSize(old, locale) : QByteArray(), 15);
                text +=
                    ' ' + (changed & kDateChanged ? date : QByteArray(characterCount(date), ' '));
                // An empty field would not tell "no letters" from "not changed".
                const QByteArray attributes = old.attributes.isEmpty() ? "none" : old.attributes;
                text += ' ' +
                        rightAligned(changed & kAttributesChanged ? attributes : QByteArray(), 10);
            }
            text += "  " + changedNames(changed);
            if (saved.exact && (changed & kKindChanged))
                text += " (was " + entryTypeName(old.type) + ')';
        }
        if (entry.dateUnread) text += "  date not read: " + entry.saved->date;
        // Nothing ends a line in blanks that carry no field.
        while (text.endsWith(' ')) text.chop(1);
        text += "\r\n";
    }
    text += "\r\n" + comparisonSummary(comparison) + "\r\n";
    return text;
}

}  // namespace lumarist
