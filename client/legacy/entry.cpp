// Loading the shared object starts the library's threads; unloading stops them.
#include "library.h"

namespace {

__attribute__((constructor)) void on_load() { qz::library_start(); }
__attribute__((destructor)) void on_unload() { qz::library_stop(); }

}  // namespace
