#pragma once

#include "net.h"
#include "sessions.h"

namespace qz {

// The socket-free part of a login: sends command, user, password (and the mode word of 188),
// reads the status and the token (cut at 50 bytes). 0 with the token; -101 when no whole status,
// length or token (up to the cut) was read; else the device's status.
int login_converse(ByteSource& in, ByteSink& out, int cmd, int mode, const char* user, const char* password,
                   char (&token)[kTextMax + 1]);

}  // namespace qz
