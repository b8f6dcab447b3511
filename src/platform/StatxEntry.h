#pragma once

#include "platform/EntryStats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace lumarist {

// How every entry is asked for: relative to its open directory, a link as itself, an automount
// point as it stands.
constexpr int kEntryStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

#ifdef STATX_TYPE
// The fields the listing reads: statx asked for no more saves the file system some work.
constexpr unsigned kEntryStatxFields =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_NLINK | STATX_INO;

inline void fromStatx(const struct statx& sx, EntryStat& out) {
    out = {};
    out.mode = sx.stx_mode;
    out.size = static_cast<qint64>(sx.stx_size);
    out.modified = sx.stx_mtime.tv_sec;
    out.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
    out.links = sx.stx_nlink;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = sx.stx_ino;
}
#endif

}  // namespace lumarist
