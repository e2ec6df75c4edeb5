// What Windows' exclusive open keeps out, looked for on Linux, which has no
// such open: locks held on a file, and other processes that have it open.
#pragma once

namespace harlequay {

// True when a POSIX or open file description (fcntl) lock is held on any part
// of the file that `fd` opened, through any other open of it in any process,
// or when the system cannot tell. flock locks are not seen here: only taking
// one tells of them.
bool RecordLockedElsewhere(int fd);

// True when another process has the file that `fd` opened open, under any
// name. Only the processes whose descriptors this one may read are seen
// (the user's own; all of them for root); this process's own descriptors do
// not count.
bool OpenInAnotherProcess(int fd);

} // namespace harlequay
