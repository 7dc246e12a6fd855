#pragma once

// The transcript's file: where a path leads, whether a save could be made there, and the save.
// The kernel resolves the path, once, as it does for a plain write into it; every later step
// goes through the descriptors that lookup gave.

#include <functional>
#include <string>

namespace divanel::platform {

class TStrings;

// Asked while a save onto a FIFO or a device waits for its reader: waits until fd can take more
// bytes (or until there is something else to do, such as repainting) and returns true to go on,
// or false to abandon the save, which then throws ESaveAbandoned. Without one, the save waits in
// poll(2) for as long as it takes.
using SaveWait = std::function<bool(int fd)>;

// Writes every line, in Windows-1252 with CR LF after each, to the file at path, so that a
// failure leaves an existing file as it was. The kernel follows a final symbolic link, with its
// protections for links, files and FIFOs in sticky folders, as for `printf x > path`. A device,
// a FIFO or a file of the kernel's (/proc, /sys) is written through, once. A regular file keeps
// its inode where other links share it, its owner, group, mode, extended attributes, ACLs and
// inode flags: a file the path names itself is replaced by a finished copy given all of these;
// otherwise (hard links, an owner that cannot be given...), and through a link, it is written in
// place with its old bytes kept in a private copy until the new ones are synced. Where those
// cannot be put back after a failure, EPartlyWritten names the copy; where there is no room for
// the copy, ENoRoomForOldBytes says so and nothing is written. Where the name is taken from under
// it, the save starts again once, then throws EFCreateError. The lines are those there when the
// save began: lines added while it waits are not in the file. Throws EFCreateError, EWriteError
// (or one of those two kinds of it) or ESaveAbandoned.
void saveLines(const TStrings& lines, const std::string& path, const SaveWait& wait = {});

// Whether a save at path looks possible now, judged by the same lookup as the save: 0 where it
// does, else the errno the save would meet (EACCES, ENOENT, EISDIR...). Nothing is created or
// truncated, and a FIFO or a device is not opened (its reader would see the end, a device may
// act on an open), so the save may still fail: it reports its own errors.
int whyNotSaveAt(const std::string& path);

} // namespace divanel::platform
