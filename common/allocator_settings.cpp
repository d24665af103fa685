// The allocator's settings, built into each program (not a library): jemalloc reads them as it
// starts, before main().
//
// Reading a large drawing touches hundreds of megabytes in millions of small blocks (a cell's
// string, a text's record), and every 4 KiB page touched for the first time costs the process a
// page fault: a fifth of the CPU time of applying edits to a 200 MB drawing went to them. Where the
// system gives transparent huge pages only to memory that asks for them (Linux's "madvise" mode,
// the usual default), these settings ask for them for all of the heap: one fault for 2 MiB. Where
// huge pages are off, jemalloc goes on with normal pages.
#include <jemalloc/jemalloc.h>

extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
