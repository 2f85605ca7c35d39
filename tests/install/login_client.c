/* A program of another project: logs in to an appliance through the installed library.
 * Usage: login_client ADDRESS PORT USER PASSWORD; prints "session N" and exits 0 once logged in
 * and out again. */
#include <quorvex.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s ADDRESS PORT USER PASSWORD\n", argv[0]);
    return 2;
  }
  if (qzclient_setServerPort(argv[1], atoi(argv[2])) != 0) {
    fprintf(stderr, "port refused\n");
    return 1;
  }
  const int id = qzclient_alllogin(argv[1], argv[3], argv[4]);
  if (id < 0) {
    fprintf(stderr, "login failed: %d\n", qzclient_getLastError());
    return 1;
  }
  printf("session %d\n", id);
  const int out = qzclient_logout(id);
  printf("logout %d\n", out);
  return out == 0 ? 0 : 1;
}
