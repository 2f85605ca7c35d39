/* The public header must stay plain C; its layout checks run in C as well. */
#include "olvo.h"

size_t OlvoRecordSizesFromC(void) {
  return sizeof(DiscoveryRecord) + sizeof(NetParamRecord) + sizeof(SelfCheckRecord);
}
