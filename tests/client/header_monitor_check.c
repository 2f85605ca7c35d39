/* The monitoring and recorder records of the public header: offsets and sizes, compiled as C. */
#include <quorvex.h>

#include <stddef.h>

/* Pins the byte layout of the disk and recorder records at compile time. AT checks where a member
   starts and SIZE how long a whole record is, and a failed check names the type or member through
   its stringized arguments. Sizes of small records matter again in the larger ones, where they set
   the spacing of array elements. */
#define AT(type, member, offset) _Static_assert(offsetof(type, member) == (offset), #type "." #member)
#define SIZE(type, size) _Static_assert(sizeof(type) == (size), #type)

AT(qzclient_disk_status_record, i20, 20);
AT(qzclient_disk_status_record, i40, 40);
/* Rounds 44 up to the next multiple of the pointer size: 48 with eight-byte pointers, 44 with
   four-byte ones. */
AT(qzclient_disk_status_record, link, (44 + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));

SIZE(dvr_schedule_segment, 4);
SIZE(dvr_alarm_handling, 8);
SIZE(dvr_stream_params, 12);
AT(dvr_interface, i32, 32);
AT(dvr_interface, h36, 36);
AT(dvr_interface, raw38, 38);
SIZE(dvr_interface, 44);
SIZE(dvr_record_day, 4);
AT(dvr_record_segment, b4, 4);
SIZE(dvr_record_segment, 8);
AT(dvr_user, i48, 48);
AT(dvr_user, i176, 176);
AT(dvr_user, raw304, 304);
AT(dvr_user, raw320, 320);
SIZE(dvr_user, 328);

AT(dvr_pic_cfg, raw4, 4);
AT(dvr_pic_cfg, i36, 36);
AT(dvr_pic_cfg, b40, 40);
AT(dvr_pic_cfg, i44, 44);
AT(dvr_pic_cfg, h48, 48);
AT(dvr_pic_cfg, h50, 50);
AT(dvr_pic_cfg, trigger1.b0, 52);
AT(dvr_pic_cfg, trigger1.handling, 56);
/* The schedule takes 112 bytes and ends where trigger2 begins, 64 + 112 = 176. The other two
   triggers keep the same spacing: 584 to 696 and 732 to 844. */
AT(dvr_pic_cfg, trigger1.schedule, 64);
AT(dvr_pic_cfg, trigger2.raw0, 176);
AT(dvr_pic_cfg, trigger2.b396, 572);
AT(dvr_pic_cfg, trigger2.b397, 573);
AT(dvr_pic_cfg, trigger2.handling, 576);
AT(dvr_pic_cfg, trigger2.schedule, 584);
AT(dvr_pic_cfg, trigger2.raw520, 696);
AT(dvr_pic_cfg, trigger3.i0, 712);
AT(dvr_pic_cfg, trigger3.h4, 716);
AT(dvr_pic_cfg, trigger3.handling, 724);
AT(dvr_pic_cfg, trigger3.schedule, 732);
AT(dvr_pic_cfg, i844, 844);
AT(dvr_pic_cfg, h848, 848);
AT(dvr_pic_cfg, i856, 856);
AT(dvr_pic_cfg, h860, 860);
AT(dvr_pic_cfg, h862, 862);
AT(dvr_pic_cfg, b864, 864);
SIZE(dvr_pic_cfg, 868);

AT(dvr_compress_cfg, struRecordPara, 4);
AT(dvr_compress_cfg, stream16, 16);
SIZE(dvr_compress_cfg, 28);

AT(dvr_net_cfg, interfaces, 4);
/* The second element follows one 44-byte interface after the first: 4 + 44 = 48. */
AT(dvr_net_cfg, interfaces[1], 48);
AT(dvr_net_cfg, raw92, 92);
AT(dvr_net_cfg, h108, 108);
AT(dvr_net_cfg, raw110, 110);
AT(dvr_net_cfg, raw174, 174);
AT(dvr_net_cfg, i304, 304);
AT(dvr_net_cfg, raw308, 308);
AT(dvr_net_cfg, raw340, 340);
AT(dvr_net_cfg, raw356, 356);
AT(dvr_net_cfg, h372, 372);
SIZE(dvr_net_cfg, 376);

AT(dvr_record_cfg, days, 8);
AT(dvr_record_cfg, segments, 36);
AT(dvr_record_cfg, i260, 260);
AT(dvr_record_cfg, i264, 264);
SIZE(dvr_record_cfg, 268);

AT(dvr_alarm_in_cfg, raw4, 4);
AT(dvr_alarm_in_cfg, b36, 36);
AT(dvr_alarm_in_cfg, raw38, 38);
AT(dvr_alarm_in_cfg, handling, 40);
AT(dvr_alarm_in_cfg, schedule, 48);
AT(dvr_alarm_in_cfg, raw160, 160);
SIZE(dvr_alarm_in_cfg, 272);

AT(dvr_alarm_out_cfg, i36, 36);
AT(dvr_alarm_out_cfg, schedule, 40);
SIZE(dvr_alarm_out_cfg, 152);

AT(dvr_exception_cfg, handlings, 4);
/* Checking the last element fixes the element size too: 4 + 15 * 8 = 124, and eight more bytes
   reach the total of 132. */
AT(dvr_exception_cfg, handlings[15], 124);
SIZE(dvr_exception_cfg, 132);

AT(dvr_user_cfg, users, 4);
/* Sixteen users of 328 bytes: the last starts at 4 + 15 * 328 = 4924 and ends at 5252, the size of
   the record. */
AT(dvr_user_cfg, users[15], 4924);
SIZE(dvr_user_cfg, 5252);

int quorvex_monitor_header_is_c(void) { return (int)sizeof(dvr_user_cfg); }
