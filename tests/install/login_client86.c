/* A program of another project written for the older protocol's build: it includes quorvex86.h
 * alone and logs in through the installed libquorvex86. Usage: login_client86 ADDRESS PORT USER
 * PASSWORD; prints "session N" and exits 0 once logged in and out again. */
#include <quorvex86.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s ADDRESS PORT USER PASSWORD\n", argv[0]);
    return 2;
  }
  /* The library's default device port is 2000; appliances answer on their own. */
  if (qzclient86_setConnectPort(atoi(argv[2])) != 0) {
    fprintf(stderr, "port refused\n");
    return 1;
  }
  const int id = qzclient86_login(argv[1], argv[3], argv[4]);
  if (id < 0) {
    fprintf(stderr, "login failed: %d\n", qzclient86_getLastError());
    return 1;
  }
  printf("session %d\n", id);
  const int out = qzclient86_logout(id);
  printf("logout %d\n", out);
  return out == 0 ? 0 : 1;
}
