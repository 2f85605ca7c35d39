// Recorder service and its configuration records.
#include "catalogues.h"
#include "engine.h"
#include "export.h"
#include "log.h"
#include "recorder_records.h"

using namespace qz;
using namespace qz::engine;
using namespace qz::records;

namespace {

// The compression getter leaves a trace of what the caller's record holds after the reply.
void note_compress(std::span<const Arg> args) {
  // args leaves out the session id, so index 1 is the export's third parameter, the one the row
  // calls block(3, k_compress). Changing the parameters of qzclient_getDvrCompressCfg means
  // changing this index as well.
  const auto* rec = args[1].ptr<const dvr_compress_cfg>();
  // The first number is the record size known to this library and the second is the size held in
  // the record, so a disagreement between the two shows in the log. The cast is needed because
  // sizeof gives a size_t while %d expects an int.
  log_write("dwSize = %d, dwSize = %d, cprcfg.struRecordPara.byStreamType = %d\n", static_cast<int>(sizeof(dvr_compress_cfg)),
            rec->dwSize, rec->struRecordPara.byStreamType);
}

//                 export                          cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_getDvrPicCfg",                   235).ask({i32(2)}).config(block(3, k_pic)),
    row("qzclient_setDvrPicCfg",                   236).ask({i32(2), block(3, k_pic)}).plain(),
    row("qzclient_getDvrCompressCfg",              237).ask({i32(2)}).config(block(3, k_compress)).noting(note_compress),
    row("qzclient_setDvrCompressCfg",              238).ask({i32(2), block(3, k_compress)}).plain(),
    row("qzclient_getDvrNetCfg",                   239).ask({i32(2)}).config(block(3, k_net)),
    row("qzclient_setDvrNetCfg",                   240).ask({i32(2), block(3, k_net)}).plain(),
    row("qzclient_getDvrRecordCfg",                241).ask({i32(2)}).config(block(3, k_record)),
    row("qzclient_setDvrRecordCfg",                242).ask({i32(2), block(3, k_record)}).plain(),
    row("qzclient_getDvrAlarmInCfg",               243).ask({i32(2)}).config(block(3, k_alarm_in)),
    row("qzclient_setDvrAlarmInCfg",               244).ask({i32(2), block(3, k_alarm_in)}).plain(),
    row("qzclient_getDvrAlarmOutCfg",              245).ask({i32(2)}).config(block(3, k_alarm_out)),
    row("qzclient_setDvrAlarmOutCfg",              246).ask({i32(2), block(3, k_alarm_out)}).plain(),
    row("qzclient_getDvrExceptionCfg",             247).ask({i32(2)}).config(block(3, k_exception)),
    row("qzclient_setDvrExceptionCfg",             248).ask({i32(2), block(3, k_exception)}).plain(),
    row("qzclient_getDvrUserCfg",                  249).ask({i32(2)}).config(block(3, k_user_cfg)),
    row("qzclient_setDvrUserCfg",                  250).ask({i32(2), block(3, k_user_cfg)}).plain(),
    row("qzclient_DvrPTZCtrl",                     251).ask({i32(2), i32(3), i32(4)}).plain(),
    row("qzclient_qmb_get_state",                  605).plain(),
    row("qzclient_qmb_stop_service",               606).then_send({i32(2)}).plain(),
    row("qzclient_qmb_start_service",              607).plain(),
};

// The name is looked up in this source's own k_rows; the unnamed namespace keeps that table apart
// from the tables of the same name in the other catalogues.
#define ROW(name) find(k_rows, #name)

}  // namespace

// Hands out a view, not a copy. The length comes from the array itself, so a new row is included
// without a count to update.
std::span<const Exchange> qz::recorder_rows() { return k_rows; }

// Getter and setter share one layout, k_pic: here it describes the reply, in the setter it is part
// of the request after a2. The other configuration pairs below follow the same pattern, the getter
// on an odd command and the setter on the next even one.
QZ_EXPORT int qzclient_getDvrPicCfg(int id, int a2, dvr_pic_cfg* rec) { return call(ROW(qzclient_getDvrPicCfg), id, a2, rec); }
// The block goes out as a whole, with nothing to mark which fields changed. To alter one field,
// fill the record with the getter first, then change it and send it back.
QZ_EXPORT int qzclient_setDvrPicCfg(int id, int a2, const dvr_pic_cfg* rec) { return call(ROW(qzclient_setDvrPicCfg), id, a2, rec); }
// The one getter with a hook: note_compress logs from the caller's record once the reply has been
// handled.
QZ_EXPORT int qzclient_getDvrCompressCfg(int id, int a2, dvr_compress_cfg* rec) { return call(ROW(qzclient_getDvrCompressCfg), id, a2, rec); }
// Sends the same k_compress block that the getter receives, but its row has no hook, so
// note_compress does not run for it.
QZ_EXPORT int qzclient_setDvrCompressCfg(int id, int a2, const dvr_compress_cfg* rec) { return call(ROW(qzclient_setDvrCompressCfg), id, a2, rec); }
QZ_EXPORT int qzclient_getDvrNetCfg(int id, int a2, dvr_net_cfg* rec) { return call(ROW(qzclient_getDvrNetCfg), id, a2, rec); }
QZ_EXPORT int qzclient_setDvrNetCfg(int id, int a2, const dvr_net_cfg* rec) { return call(ROW(qzclient_setDvrNetCfg), id, a2, rec); }
QZ_EXPORT int qzclient_getDvrRecordCfg(int id, int a2, dvr_record_cfg* rec) { return call(ROW(qzclient_getDvrRecordCfg), id, a2, rec); }
QZ_EXPORT int qzclient_setDvrRecordCfg(int id, int a2, const dvr_record_cfg* rec) { return call(ROW(qzclient_setDvrRecordCfg), id, a2, rec); }
// Alarm inputs and outputs have separate record types, layouts and commands, so a record read here
// can't be passed to the output setter.
QZ_EXPORT int qzclient_getDvrAlarmInCfg(int id, int a2, dvr_alarm_in_cfg* rec) { return call(ROW(qzclient_getDvrAlarmInCfg), id, a2, rec); }
QZ_EXPORT int qzclient_setDvrAlarmInCfg(int id, int a2, const dvr_alarm_in_cfg* rec) { return call(ROW(qzclient_setDvrAlarmInCfg), id, a2, rec); }
QZ_EXPORT int qzclient_getDvrAlarmOutCfg(int id, int a2, dvr_alarm_out_cfg* rec) { return call(ROW(qzclient_getDvrAlarmOutCfg), id, a2, rec); }
QZ_EXPORT int qzclient_setDvrAlarmOutCfg(int id, int a2, const dvr_alarm_out_cfg* rec) { return call(ROW(qzclient_setDvrAlarmOutCfg), id, a2, rec); }
QZ_EXPORT int qzclient_getDvrExceptionCfg(int id, int a2, dvr_exception_cfg* rec) { return call(ROW(qzclient_getDvrExceptionCfg), id, a2, rec); }
QZ_EXPORT int qzclient_setDvrExceptionCfg(int id, int a2, const dvr_exception_cfg* rec) { return call(ROW(qzclient_setDvrExceptionCfg), id, a2, rec); }
// The users' layout is k_user_cfg, both here and in the setter, so a field added to it affects
// both commands.
QZ_EXPORT int qzclient_getDvrUserCfg(int id, int a2, dvr_user_cfg* rec) { return call(ROW(qzclient_getDvrUserCfg), id, a2, rec); }
QZ_EXPORT int qzclient_setDvrUserCfg(int id, int a2, const dvr_user_cfg* rec) { return call(ROW(qzclient_setDvrUserCfg), id, a2, rec); }
// Three plain ints that travel in parameter order. Swapped values would still compile, and this
// export applies no range check to them.
QZ_EXPORT int qzclient_DvrPTZCtrl(int id, int a2, int a3, int a4) { return call(ROW(qzclient_DvrPTZCtrl), id, a2, a3, a4); }
// The state has no output parameter and arrives as the return value.
QZ_EXPORT int qzclient_qmb_get_state(int id) { return call(ROW(qzclient_qmb_get_state), id); }
// a2 is given to then_send and not to ask, so it is not among the fields of the opening request.
// Moving it to ask would change the order of the exchange.
QZ_EXPORT int qzclient_qmb_stop_service(int id, int a2) { return call(ROW(qzclient_qmb_stop_service), id, a2); }
// Unlike the stop command, starting takes no value beyond the session.
QZ_EXPORT int qzclient_qmb_start_service(int id) { return call(ROW(qzclient_qmb_start_service), id); }
