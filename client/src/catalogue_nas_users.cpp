// NAS users, groups, quotas and the grants of users to the shares of each file service.
#include <cstddef>

#include "catalogues.h"
#include "engine.h"
#include "export.h"

using namespace qz;
using namespace qz::engine;

namespace {

using User = qzclient_nasuser_record;
using Quota = qzclient_nasquota_record;

// Texts of a user or group longer than their 128-byte field are cut and the rest dropped.
constexpr Field k_user[] = {
    at_raw(offsetof(User, name), 128),
    at_raw(offsetof(User, text1), 128),
    at_counted_text(offsetof(User, value), offsetof(User, text2), 128),
};
// Used for the members of one group. It fills the same record type as the user table above, but
// value arrives here as a plain integer instead of belonging to a counted text, and text2 is not
// filled. The two tables can't stand in for each other.
constexpr Field k_member[] = {
    at_raw(offsetof(User, name), 128),
    at_raw(offsetof(User, text1), 128),
    at_i32(offsetof(User, value)),
};
// text2 arrives before text1, and both counted texts name value as the place of their count. They
// share that one member, so the order of these two entries matters for what a caller finds in it.
constexpr Field k_group[] = {
    at_raw(offsetof(User, name), 128),
    at_counted_text(offsetof(User, value), offsetof(User, text2), 128),
    at_counted_text(offsetof(User, value), offsetof(User, text1), 128),
};
// Two texts of 256 bytes and an integer, 516 bytes of each record; link is set apart from these
// fields.
constexpr Field k_quota[] = {
    at_raw(offsetof(Quota, item1), 256),
    at_raw(offsetof(Quota, item2), 256),
    at_i32(offsetof(Quota, item3)),
};

// Sent by ten commands, the add and the delete for each of the five services other than rsync. An
// edit here changes all ten requests.
constexpr FieldList k_grant = {str(2), str(3), str(4)};
// This reply puts the result last, behind the echoes of a2 and a3, so both echoes must be read off
// before the result can be. That is why the rows use no_result and place result_word() themselves.
constexpr FieldList k_grant_back = {echo(2), echo(3), result_word()};
// Rsync grants have one text fewer, so they need their own request and reply lists.
constexpr FieldList k_rsync_grant = {str(2), str(3)};
// Only a2 is echoed here. Reusing k_grant_back would wait for a second echo and take the result
// for it.
constexpr FieldList k_rsync_back = {echo(2), result_word()};
// The number and text that choose whose users are listed. The rsync query sends a single text
// instead and so does not use this list.
constexpr FieldList k_share_users = {i32(2), str(3)};

//                 export                                   cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_add_nasuser",                             126).ask({str(2), str(3), i32(4), str(5)}).plain(),
    row("qzclient_nasuser_change_passwd",                   127).ask({str(2), str(3), i32(4), str(5)}).plain(),
    row("qzclient_nasuser_change_quota",                    128).ask({str(2), str(3), i32(4), i32(5)}).plain(),
    row("qzclient_nasuser_change_group",                    129).ask({str(2), str(3), i32(4), str(5)}).plain(),
    row("qzclient_delete_nasuser",                          130).ask({str(2)}).plain(),
    row("qzclient_add_nasgroup",                            131).ask({str(2), i32(3)}).plain(),
    row("qzclient_nasgroup_adduser",                        132).ask({str(2), str(3), i32(4)}).plain(),
    row("qzclient_nasgroup_deleteuser",                     133).ask({str(2), str(3)}).plain(),
    row("qzclient_nasgroup_getuser",                        134).ask({capacity(3), str(4)}).list(2, 3,
                                                                  sizeof(User), offsetof(User, link), k_member),
    row("qzclient_nasgroup_setquota",                       135).ask({str(2), str(3), i32(4), i32(5)}).plain(),
    row("qzclient_nasgroup_clearuser",                      136).ask({str(2)}).plain(),
    row("qzclient_rename_nasgroup",                         137).ask({str(2), str(3)}).plain(),
    row("qzclient_delete_nasgroup",                         138).ask({str(2)}).plain(),
    row("qzclient_get_nasuser",                             148).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(User), offsetof(User, link), k_user),
    row("qzclient_get_nasgroup",                            151).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(User), offsetof(User, link), k_group),
    row("qzclient_add_cifsuser",                            156).ask(k_grant).no_result(k_grant_back),
    row("qzclient_add_nfsipuser",                           157).ask(k_grant).no_result(k_grant_back),
    row("qzclient_add_ftpuser",                             158).ask(k_grant).no_result(k_grant_back),
    row("qzclient_add_afpuser",                             159).ask(k_grant).no_result(k_grant_back),
    row("qzclient_add_httpuser",                            160).ask(k_grant).no_result(k_grant_back),
    row("qzclient_add_rsyncuser",                           161).ask(k_rsync_grant).no_result(k_rsync_back),
    row("qzclient_delete_cifsuser",                         162).ask(k_grant).no_result(k_grant_back),
    row("qzclient_delete_nfsipuser",                        163).ask(k_grant).no_result(k_grant_back),
    row("qzclient_delete_ftpuser",                          164).ask(k_grant).no_result(k_grant_back),
    row("qzclient_delete_afpuser",                          165).ask(k_grant).no_result(k_grant_back),
    row("qzclient_delete_httpuser",                         166).ask(k_grant).no_result(k_grant_back),
    row("qzclient_delete_rsyncuser",                        167).ask(k_rsync_grant).no_result(k_rsync_back),
    row("qzclient_get_cifsuser",                            168).ask(k_share_users).array(4, QZ_SHARE_USER_SIZE, QZ_SHARE_USER_MAX),
    row("qzclient_get_nfsipuser",                           169).ask(k_share_users).array(4, QZ_SHARE_USER_SIZE, QZ_SHARE_USER_MAX),
    row("qzclient_get_ftpuser",                             170).ask(k_share_users).array(4, QZ_SHARE_USER_SIZE, QZ_SHARE_USER_MAX),
    row("qzclient_get_afpuser",                             171).ask(k_share_users).array(4, QZ_SHARE_USER_SIZE, QZ_SHARE_USER_MAX),
    row("qzclient_get_httpuser",                            172).ask(k_share_users).array(4, QZ_SHARE_USER_SIZE, QZ_SHARE_USER_MAX),
    row("qzclient_get_rsyncuser",                           173).ask({str(2)}).array(3, QZ_SHARE_USER_SIZE, QZ_SHARE_USER_MAX),
    row("qzclient_get_nasquota",                            500).ask({capacity(3), i32(4)}).list(2, 3,
                                                                  sizeof(Quota), offsetof(Quota, link), k_quota),
};

// The argument is turned into text as written, without being expanded first. The macros further
// down therefore have to paste the full export name before handing it to ROW.
#define ROW(name) find(k_rows, #name)

}  // namespace

// Gives other code a read-only view of the rows, which would otherwise be private to this
// catalogue.
std::span<const Exchange> qz::nas_user_rows() { return k_rows; }

QZ_EXPORT int qzclient_add_nasuser(int id, const char* a2, const char* a3, int a4, const char* a5) {
  return call(ROW(qzclient_add_nasuser), id, a2, a3, a4, a5);
}
// The request shape, text, text, integer, text, is the same for adding a user and for changing the
// password or the group. Only the commands 126, 127 and 129 differ, so a wrong row name here would
// compile and perform another operation.
QZ_EXPORT int qzclient_nasuser_change_passwd(int id, const char* a2, const char* a3, int a4, const char* a5) {
  return call(ROW(qzclient_nasuser_change_passwd), id, a2, a3, a4, a5);
}
// Unlike its neighbours, this one ends in two integers, so a5 is a number here and not a text. The
// group quota call further down has the same shape under command 135.
QZ_EXPORT int qzclient_nasuser_change_quota(int id, const char* a2, const char* a3, int a4, int a5) {
  return call(ROW(qzclient_nasuser_change_quota), id, a2, a3, a4, a5);
}
QZ_EXPORT int qzclient_nasuser_change_group(int id, const char* a2, const char* a3, int a4, const char* a5) {
  return call(ROW(qzclient_nasuser_change_group), id, a2, a3, a4, a5);
}
QZ_EXPORT int qzclient_delete_nasuser(int id, const char* a2) { return call(ROW(qzclient_delete_nasuser), id, a2); }
QZ_EXPORT int qzclient_add_nasgroup(int id, const char* a2, int a3) { return call(ROW(qzclient_add_nasgroup), id, a2, a3); }
QZ_EXPORT int qzclient_nasgroup_adduser(int id, const char* a2, const char* a3, int a4) {
  return call(ROW(qzclient_nasgroup_adduser), id, a2, a3, a4);
}
// Removing a user from a group sends only the two texts; the integer that goes with adding one has
// no counterpart here.
QZ_EXPORT int qzclient_nasgroup_deleteuser(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_nasgroup_deleteuser), id, a2, a3);
}
// The group is the last parameter and also travels last, after the capacity taken from *length.
// *length must therefore be set before the call. The reply is read with the member table, not with
// the one for the full user list.
QZ_EXPORT int qzclient_nasgroup_getuser(int id, void* buffer, int* length, const char* group) {
  return call(ROW(qzclient_nasgroup_getuser), id, buffer, length, group);
}
QZ_EXPORT int qzclient_nasgroup_setquota(int id, const char* a2, const char* a3, int a4, int a5) {
  return call(ROW(qzclient_nasgroup_setquota), id, a2, a3, a4, a5);
}
QZ_EXPORT int qzclient_nasgroup_clearuser(int id, const char* a2) { return call(ROW(qzclient_nasgroup_clearuser), id, a2); }
QZ_EXPORT int qzclient_rename_nasgroup(int id, const char* a2, const char* a3) { return call(ROW(qzclient_rename_nasgroup), id, a2, a3); }
QZ_EXPORT int qzclient_delete_nasgroup(int id, const char* a2) { return call(ROW(qzclient_delete_nasgroup), id, a2); }
// User and group lists use the same record type, so both buffers have the same record size and
// link offset. Which texts are filled, and in which order they arrive, differs between the two.
QZ_EXPORT int qzclient_get_nasuser(int id, void* buffer, int* length) { return call(ROW(qzclient_get_nasuser), id, buffer, length); }
QZ_EXPORT int qzclient_get_nasgroup(int id, void* buffer, int* length) { return call(ROW(qzclient_get_nasgroup), id, buffer, length); }

// Defines one export per service for grants of three texts. a2 and a3 are not const because the
// reply's echoes are written back into them, so callers must pass writable buffers and not string
// literals. a4 is only sent. The name is pasted together before ROW sees it, so
// QZ_GRANT(add_ftpuser) looks up "qzclient_add_ftpuser".
#define QZ_GRANT(name)                                                             \
  QZ_EXPORT int qzclient_##name(int id, char* a2, char* a3, const char* a4) { \
    return call(ROW(qzclient_##name), id, a2, a3, a4);                            \
  }
// Each name needs a row with the same spelling and the k_grant lists. The two rsync exports are
// written out because their signature has one text less.
QZ_GRANT(add_cifsuser)
QZ_GRANT(add_nfsipuser)
QZ_GRANT(add_ftpuser)
QZ_GRANT(add_afpuser)
QZ_GRANT(add_httpuser)
QZ_GRANT(delete_cifsuser)
QZ_GRANT(delete_nfsipuser)
QZ_GRANT(delete_ftpuser)
QZ_GRANT(delete_afpuser)
QZ_GRANT(delete_httpuser)
QZ_EXPORT int qzclient_add_rsyncuser(int id, char* a2, const char* a3) { return call(ROW(qzclient_add_rsyncuser), id, a2, a3); }
// a2 is echoed and so must be writable; a3 is only sent and stays const.
QZ_EXPORT int qzclient_delete_rsyncuser(int id, char* a2, const char* a3) { return call(ROW(qzclient_delete_rsyncuser), id, a2, a3); }

// The buffer comes without a length. The rows limit the reply to QZ_SHARE_USER_MAX entries of
// QZ_SHARE_USER_SIZE bytes, so the caller must provide the product of the two, however few users
// it expects.
#define QZ_SHARE_USERS(name)                                                          \
  QZ_EXPORT int qzclient_##name(int id, int a2, const char* a3, void* buffer) { \
    return call(ROW(qzclient_##name), id, a2, a3, buffer);                           \
  }
// The buffer is argument 4 in these five exports. In the rsync version below it is argument 3, and
// the row there names that position.
QZ_SHARE_USERS(get_cifsuser)
QZ_SHARE_USERS(get_nfsipuser)
QZ_SHARE_USERS(get_ftpuser)
QZ_SHARE_USERS(get_afpuser)
QZ_SHARE_USERS(get_httpuser)
QZ_EXPORT int qzclient_get_rsyncuser(int id, const char* a2, void* buffer) { return call(ROW(qzclient_get_rsyncuser), id, a2, buffer); }
// a4 is sent after the capacity, although it is the last parameter here, and the buffer between
// them is only filled by the reply.
QZ_EXPORT int qzclient_get_nasquota(int id, void* buffer, int* length, int a4) {
  return call(ROW(qzclient_get_nasquota), id, buffer, length, a4);
}
