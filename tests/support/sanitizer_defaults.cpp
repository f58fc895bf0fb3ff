// Settings built into every sanitized test program, so that a test run by hand behaves as it
// does under CTest.
#if defined(__SANITIZE_ADDRESS__)
#define MAROVANT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAROVANT_ASAN 1
#endif
#endif
#ifdef MAROVANT_ASAN
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    // Not following __tls_get_addr: the leak check then guesses the bounds of a loaded library's
    // thread-local block, and when the block's heap address happens to lie 16 bytes into a page
    // it takes the allocator's header for those bounds and crashes at exit scanning from near
    // address zero (a passing test then fails, the same way every time for a given build). The
    // blocks are heap blocks reached through the thread's own vector, so the check still sees
    // what they point to.
    return "intercept_tls_get_addr=0";
}
#endif
