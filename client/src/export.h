// Marks a function of the public C interface; everything else of the library stays hidden.
#pragma once

#include <quorvex.h>

#define QZ_EXPORT extern "C" __attribute__((visibility("default")))
