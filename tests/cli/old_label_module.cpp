// A label module as an older installation left it: the text-only entry point, which says every
// label came out. The command line must refuse it rather than print a label without its code.
#include <cstddef>

extern "C" __attribute__((visibility("default"))) int currentwriter_print_label(
    const char*, std::size_t, const char*, std::size_t, char*, std::size_t) {
    return 0;
}
