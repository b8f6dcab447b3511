#!/usr/bin/env python3
# A file system that stopped answering, as a hung network mount does: every look at it (getattr,
# opendir, statfs) waits SLOWFS_DELAY seconds (default 5) before it answers. Its root holds one
# folder, "inner", which can be removed (at once). Run in the foreground: SlowFs.py MOUNTPOINT -f
import errno
import os
import stat
import time

import fuse

fuse.fuse_python_api = (0, 2)
DELAY = float(os.environ.get("SLOWFS_DELAY", "5"))


class SlowFs(fuse.Fuse):
    inner = True

    def getattr(self, path):
        time.sleep(DELAY)
        if path != "/" and not (path == "/inner" and self.inner):
            return -errno.ENOENT
        st = fuse.Stat()
        st.st_mode = stat.S_IFDIR | 0o755
        st.st_nlink = 2
        return st

    def opendir(self, path):
        time.sleep(DELAY)
        return 0

    def readdir(self, path, offset):
        names = [".", "..", "inner"] if path == "/" and self.inner else [".", ".."]
        for name in names:
            yield fuse.Direntry(name)

    def rmdir(self, path):
        if path != "/inner" or not self.inner:
            return -errno.ENOENT
        self.inner = False
        return 0

    def statfs(self):
        time.sleep(DELAY)
        st = fuse.StatVfs()
        st.f_bsize = st.f_frsize = 4096
        st.f_blocks = st.f_bfree = st.f_bavail = 1024
        st.f_namemax = 255
        return st


if __name__ == "__main__":
    server = SlowFs(dash_s_do="setsingle")
    server.parse(errex=1)
    server.multithreaded = True
    server.main()
