// HEIC and AVIF photos through the host side's open of a photo as a TARGA file.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(photo_heif)

// The AV1 decoder libheif loads (libdav1d) keeps a block of its own for good
// on some broken pictures: not this program's to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }
