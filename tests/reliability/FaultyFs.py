#!/usr/bin/env python3
# A small, slow file system whose disk fails under one file: every look at FAULTYFS_VICTIM (a
# path from the mount's root) answers EIO, everything else answers after FAULTYFS_DELAY seconds
# (default 0), as a disk that has to be read. Its root holds a 4-byte file "kept", a folder
# "holder" and FAULTYFS_PADDING empty files "pad-N" (default 0), and so does the victim's folder;
# the victim is a 6-byte file, listed after all the others of its folder. With FAULTYFS_TYPES=0
# its folders do not say which kind each entry is, as many network and user-space file systems
# do not.
# Run in the foreground: FaultyFs.py MOUNTPOINT -f
import errno
import os
import stat
import time

import fuse

fuse.fuse_python_api = (0, 2)
VICTIM = os.environ.get("FAULTYFS_VICTIM", "/eio-victim.bin")
TYPES = os.environ.get("FAULTYFS_TYPES", "1") != "0"
FILES = {"/kept": 4, VICTIM: 6}
PADDING = int(os.environ.get("FAULTYFS_PADDING", "0"))
DELAY = float(os.environ.get("FAULTYFS_DELAY", "0"))
for folder in {"/", os.path.dirname(VICTIM).rstrip("/") + "/"}:
    FILES.update({folder + "pad-%d" % i: 0 for i in range(PADDING)})
FOLDERS = {"/", "/holder"}


class FaultyFs(fuse.Fuse):
    def getattr(self, path):
        if path == VICTIM:
            return -errno.EIO
        if DELAY:
            time.sleep(DELAY)
        st = fuse.Stat()
        st.st_mtime = st.st_atime = st.st_ctime = 1_000_000_000
        if path in FOLDERS:
            st.st_mode = stat.S_IFDIR | 0o755
            st.st_nlink = 2
        elif path in FILES:
            st.st_mode = stat.S_IFREG | 0o644
            st.st_nlink = 1
            st.st_size = FILES[path]
        else:
            return -errno.ENOENT
        return st

    def readdir(self, path, offset):
        if path not in FOLDERS:
            return
        for name in (".", ".."):
            yield fuse.Direntry(name, type=stat.S_IFDIR if TYPES else 0)
        for child in sorted(FOLDERS | FILES.keys(), key=lambda child: (child == VICTIM, child)):
            if child != "/" and os.path.dirname(child) == path:
                kind = stat.S_IFDIR if child in FOLDERS else stat.S_IFREG
                yield fuse.Direntry(os.path.basename(child), type=kind if TYPES else 0)


if __name__ == "__main__":
    server = FaultyFs(dash_s_do="setsingle")
    server.parse(errex=1)
    server.main()
