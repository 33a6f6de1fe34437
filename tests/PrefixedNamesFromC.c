/* A C host that includes the headers as they come and keeps globals of its own under the
   headers' short names and the 1.0 command names, as a host well might. It builds only while
   the headers define none of them by default: one they still defined (a type, an enumerator, a
   function or a macro alias) would clash with a name below. Its blocks, written with the
   prefixed API, are compared with the short-named encoders' in ProtocolTest.cpp. */
#undef LINOVA_SHORT_NAMES /* which the project's own code is built with */
#include <linova/CameraCommands.h>
#include <linova/ChartCommands.h>
#include <linova/Device.h>
#include <linova/HostAbi.h>
#include <linova/HostChecks.h>
#include <linova/PointFileCheck.h>
#include <linova/LocalFrame.h>

#include "PrefixedBlocks.h"

#ifdef HOSTABI_CALL
#error "HOSTABI_CALL is defined without LINOVA_SHORT_NAMES"
#endif

/* The host's own records, named as the headers' short type names (the headers' struct tags
   are the prefixed names in either mode). */
struct HostLink { int x; };
struct HostReply { int x; };
struct HostHeapStatus { int x; };
struct HostAllocatorTable { int x; };
struct EvalResult { int x; };
struct HostView { int x; };

/* The host's own globals, one for each short name of the headers. */
/* HostAbi.h */
int HostProc, HostLink, HostReply, HostHeapStatus, HostAllocatorTable, EvalResult, HostView, PluginCreateFn,
    PluginEvalFn, PluginGoFn, PluginRenderFn, PluginMsgFn, PluginCloseFn, PluginLastErrorFn, HostMsgAddSlot,
    HostMsgRemoveSlot, HostMsgGetBasePath, HostMsgAttach, HostMsgGetView, HostMsgCodeAt, HostMsgPluginIdAt,
    HostMsgSlotAt, HostMsgAttachKindAt, HostMsgAddSlotLength, HostMsgRemoveSlotLength,
    HostMsgGetBasePathLength, HostMsgAttachLength, HostMsgGetViewLength, CommandCodeAt, ekLinear, ekQuadIn,
    ekQuadOut, ekSmooth, ekPulse, ekElastic, BlockPutU8, BlockPutU16, BlockPutU32, BlockPutF32, BlockPutF64,
    BlockGetU32, BlockGetU16, BlockGetF32, BlockGetF64;
/* LocalFrame.h */
int LocalFrameFor, FrameLocal, FrameUser;
/* ChartCommands.h */
int ccCreateChart, ccDestroyChart, ccMoveChart, ccSetChartRange, ccSetChartStyle, ccSetChartAxes,
    ccSetChartFont, ccCreateLine, ccDestroyLine, ccLoadLine, ccSetLineClip, ccSetLineOffset, ccSetLineAlpha,
    ccShowLine, ccShowChart, ccRepeatNextRange, ChartHandleAt, ChartHandleReach, ChartParamsAt,
    HandleReplyLength, CreateChartLength, RepeatNextRangeLength, HandleOnlyLength, MoveChartDurationAt,
    MoveChartEaseAt, MoveChartTopAt, MoveChartLeftAt, MoveChartWidthAt, MoveChartHeightAt, MoveChartZAt,
    MoveChartLength, SetChartRangeDurationAt, SetChartRangeEaseAt, SetChartRangeXMinAt, SetChartRangeYMinAt,
    SetChartRangeXMaxAt, SetChartRangeYMaxAt, SetChartRangeLength, SetChartStyleAxesAt,
    SetChartStyleBackColorAt, SetChartStyleLength, SetChartAxesWidthAt, SetChartAxesXColorAt,
    SetChartAxesYColorAt, SetChartAxesXStepAt, SetChartAxesYStepAt, SetChartAxesHideXTicksAt,
    SetChartAxesHideYTicksAt, SetChartAxesXModeAt, SetChartAxesYModeAt, SetChartAxesReservedAt,
    SetChartAxesLength, SetChartFontSizeAt, SetChartFontWeightAt, SetChartFontFaceAt, SetChartFontMinLength,
    LoadLineUnusedAt, LoadLineFileAt, LoadLineMinLength, SetLineClipLeftAt, SetLineClipTopAt,
    SetLineClipRightAt, SetLineClipBottomAt, SetLineClipDurationAt, SetLineClipEaseAt, SetLineClipLength,
    SetLineOffsetXAt, SetLineOffsetYAt, SetLineOffsetDurationAt, SetLineOffsetEaseAt, SetLineOffsetLength,
    SetLineAlphaAt, SetLineAlphaDurationAt, SetLineAlphaEaseAt, SetLineAlphaLength, ShowVisibleAt, ShowLength,
    amNone, amTicks, amLabelsBelow, amLabelsLeft, amLabelsAbove, amLabelsRight, ChartBlockStart,
    EncodeCreateChart, EncodeRepeatNextRange, EncodeHandleOnly, EncodeMoveChart, EncodeSetChartRange,
    EncodeSetChartStyle, EncodeSetChartAxes, EncodeSetChartFont, EncodeLoadLine, EncodeSetLineClip,
    EncodeSetLineOffset, EncodeSetLineAlpha, EncodeShow, DecodeHandleReply;
/* CameraCommands.h */
int ccMoveCamera, ccAnnounceCamera, ccWithdrawCamera, MoveCameraEyeAt, MoveCameraDirectionAt, MoveCameraUpAt,
    MoveCameraFovAt, MoveCameraAspectAt, MoveCameraEaseAt, MoveCameraDurationAt, MoveCameraSlotAt,
    MoveCameraLength, MoveCameraWithSlotLength, CameraSlotAt, CameraSlotLength, EncodeMoveCamera,
    EncodeCameraSlot;
/* The 1.0 names of the command codes */
int LINOVA_CC_CREATE_CHART, LINOVA_CC_LOAD_LINE, LINOVA_CC_SHOW_CHART, LINOVA_CC_REPEAT_NEXT_RANGE, LINOVA_CC_MOVE_CAMERA,
    LINOVA_CC_WITHDRAW_CAMERA;

enum { Handle = 0x11223344 }; /* the handle field: 44332211 00000000 */

static uint32_t CreateChart(uint8_t *out) { return linova_encode_create_chart(out); }
static uint32_t RepeatNextRange(uint8_t *out) { return linova_encode_repeat_next_range(out); }
static uint32_t DestroyChart(uint8_t *out) {
    const linova_chart_command code = LINOVA_CHART_CMD_DESTROY_CHART;
    return linova_encode_handle_only(out, code, Handle);
}
static uint32_t MoveChart(uint8_t *out) {
    const linova_ease_kind ease = LINOVA_EK_SMOOTH;
    return linova_encode_move_chart(out, Handle, 1500, ease, 0.5f, -0.5f, 1, 2, 0.25f);
}
static uint32_t SetChartRange(uint8_t *out) {
    return linova_encode_set_chart_range(out, Handle, 500, LINOVA_EK_ELASTIC, 0, -2, 10, 2);
}
static uint32_t SetChartStyle(uint8_t *out) { return linova_encode_set_chart_style(out, Handle, 1, 0x80FF0000u); }
static uint32_t SetChartAxes(uint8_t *out) {
    const linova_axis_mode x = LINOVA_AM_LABELS_ABOVE, y = LINOVA_AM_LABELS_LEFT;
    return linova_encode_set_chart_axes(out, Handle, 0.25f, 0xFF112233u, 0xFF445566u, 0.5, 2.0, 1, 0, x, y);
}
static uint32_t SetChartFont(uint8_t *out) {
    return linova_encode_set_chart_font(out, PrefixedBlockCapacity, Handle, 0.0625f, 7, "Ab", 1);
}
static uint32_t LoadLine(uint8_t *out) { return linova_encode_load_line(out, PrefixedBlockCapacity, Handle, "a.txt"); }
static uint32_t SetLineClip(uint8_t *out) {
    return linova_encode_set_line_clip(out, Handle, 0, 0.25f, 0.5f, 1, 2000, LINOVA_EK_QUAD_IN);
}
static uint32_t SetLineOffset(uint8_t *out) {
    return linova_encode_set_line_offset(out, Handle, 2.0, -1.5, 1000, LINOVA_EK_QUAD_OUT);
}
static uint32_t SetLineAlpha(uint8_t *out) {
    return linova_encode_set_line_alpha(out, Handle, 128, 1000, LINOVA_EK_PULSE);
}
static uint32_t ShowLine(uint8_t *out) { return linova_encode_show(out, LINOVA_CHART_CMD_SHOW_LINE, Handle, 1); }

static uint32_t MoveCamera(uint8_t *out, uint16_t slot) {
    const float eye[3] = {1, 2, 3}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    return linova_encode_move_camera(out, slot, eye, direction, up, 1.5f, 2.0f, LINOVA_EK_SMOOTH, 1000);
}
static uint32_t MoveCameraSlot0(uint8_t *out) { return MoveCamera(out, 0); }
static uint32_t MoveCameraSlot3(uint8_t *out) { return MoveCamera(out, 3); }
static uint32_t WithdrawCamera(uint8_t *out) {
    const linova_camera_command code = LINOVA_CAMERA_CMD_WITHDRAW_CAMERA;
    return linova_encode_camera_slot(out, code, 5);
}

/* A host message as a plug-in writes it, with the little-endian writers: AddSlot of slot 7 for
   the plug-in the host created with id 2. */
static uint32_t AddSlotMessage(uint8_t *out) {
    const linova_host_msg code = LINOVA_HOST_MSG_ADD_SLOT;
    linova_block_put_u16(out + LINOVA_HOST_MSG_CODE_AT, code);
    linova_block_put_u32(out + LINOVA_HOST_MSG_PLUGIN_ID_AT, 2);
    linova_block_put_u32(out + LINOVA_HOST_MSG_SLOT_AT, 7);
    return LINOVA_HOST_MSG_ADD_SLOT_LENGTH;
}

const PrefixedBlock PrefixedBlocks[] = {
    {"CreateChart", CreateChart},       {"RepeatNextRange", RepeatNextRange},
    {"DestroyChart", DestroyChart},     {"MoveChart", MoveChart},
    {"SetChartRange", SetChartRange},   {"SetChartStyle", SetChartStyle},
    {"SetChartAxes", SetChartAxes},     {"SetChartFont", SetChartFont},
    {"LoadLine", LoadLine},             {"SetLineClip", SetLineClip},
    {"SetLineOffset", SetLineOffset},   {"SetLineAlpha", SetLineAlpha},
    {"ShowLine", ShowLine},             {"MoveCamera slot 0", MoveCameraSlot0},
    {"MoveCamera slot 3", MoveCameraSlot3}, {"WithdrawCamera", WithdrawCamera},
    {"AddSlot message", AddSlotMessage},
};
const size_t PrefixedBlockCount = sizeof PrefixedBlocks / sizeof PrefixedBlocks[0];

uint32_t PrefixedHandleReply(const uint8_t *reply, int32_t count) {
    linova_eval_result result;
    result.Data = (void *)reply;
    result.Count = count;
    return linova_decode_handle_reply(result.Data, result.Count);
}
