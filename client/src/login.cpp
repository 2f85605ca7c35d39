#include "login.h"

#include <algorithm>

namespace qz {

int login_converse(ByteSource& in, ByteSink& out, int cmd, int mode, const char* user, const char* password,
                   char (&token)[kTextMax + 1]) {
  Request req;
  req.i32(cmd).str(user).str(password);
  if (cmd == 188) req.i32(mode);
  req.send_to(out);
  int32_t status = 0;
  // A device that hangs up before its status has not let us in: no session without a reply.
  if (recv_int32(in, status) != 4) return -101;
  if (status != 0) return status;
  // Nor has one whose token was cut: every later call would be refused with it.
  int32_t n = 0;
  if (recv_int32(in, n) != 4) return -101;
  n = std::clamp<int32_t>(n, 0, kTextMax);
  if (recv_all(in, token, n) != n) return -101;
  token[n] = '\0';
  return 0;
}

}  // namespace qz
