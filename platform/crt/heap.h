// How the process's heap treats memory given back to it.
#pragma once

// Keeps what a frame gives back to the heap for the next frame. The software rasteriser takes
// each frame's bins in 64 KiB blocks and frees them once the frame is drawn; the C library handed
// the top of the heap back to the system whenever those blocks lay there, so that every frame
// met the same megabytes as new pages again (some thousand faults a frame while much is drawn).
// Freed memory now stays with the process up to a limit far above a frame's working set, and
// blocks up to 32 MiB come from the heap rather than mappings of their own (each of which would
// be new pages every time). Idempotent; called before the first frame.
void PlatformKeepFreedHeap();
