/* The public headers compiled as C99: a C host gets the same blocks as a C++ one. The 1.0 names
   of the command codes, asked for, are the codes of the plug-in they belong to. */
#define LINOVA_LEGACY_NAMES
#include <linova/CameraCommands.h>
#include <linova/ChartCommands.h>
#include <linova/HostAbi.h>

uint32_t EncodeFontFromC(uint8_t *out, uint32_t capacity) {
    return EncodeSetChartFont(out, capacity, 0x11223344u, 0.0625f, 7, "Ab", 1);
}

uint32_t EncodeCameraMoveFromC(uint8_t *out) {
    const float eye[3] = {1, 2, 3}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    return EncodeMoveCamera(out, 3, eye, direction, up, 1.5f, 2.0f, ekSmooth, 1000);
}

typedef char LegacyNamesAreTheCodes[(LINOVA_CC_LOAD_LINE == LINOVA_CHART_CMD_LOAD_LINE &&
                                     LINOVA_CC_REPEAT_NEXT_RANGE == LINOVA_CHART_CMD_REPEAT_NEXT_RANGE &&
                                     LINOVA_CC_MOVE_CAMERA == LINOVA_CAMERA_CMD_MOVE_CAMERA &&
                                     LINOVA_CC_WITHDRAW_CAMERA == LINOVA_CAMERA_CMD_WITHDRAW_CAMERA)
                                        ? 1
                                        : -1];
