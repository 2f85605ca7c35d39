/*
 * Maps two unrelated families of result codes to Chinese texts by switch. The same number means
 * different things in each, such as -10 or -11, so a code must go to the function that belongs to
 * the call it came from; unlisted codes, 0 included, give a generic text.
 */
#include "device/error_texts.h"

#include <quorvex.h>

std::string QvxErrorText(int code) {
  switch (code) {
    case -1: return "用户名或者密码错造成登录失败时的返回值";
    case -2: return "同一客户端，同一用户名，同时登录Session过多时的返回值";
    case -10: return "用户Session已过期失效";
    case -11: return "传给API函数的缓冲区不够大";
    case -12: return "传给API函数的参数有误，有NULL值传入不可为空的指针";
    case -16: return "打开文件失败";
    default: return "未知错误";
  }
}

std::string GetQvxErrorText() { return QvxErrorText(qzclient_getLastError()); }

std::string UpgradeErrorText(int code) {
  switch (code) {
    case -1: return "升级包内容无法读取";
    case -2: return "升级包内容无法按规则读取";
    case -3: return "升级过程错误";
    case -5: return "系统卡剩余空间不足";
    case -10: return "系统序列号不匹配";
    case -11: return "系统时间不匹配";
    case -12: return "系统版本不匹配";
    case -13: return "系统类型不匹配";
    case -200: return "加锁失败";
    default: return "未知错误";
  }
}
