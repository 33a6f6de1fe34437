/* A host of both plug-ins in plain C99, built against an installed prefix alone: the headers of
   include/linova/ and liblinova-device (pkg-config linova, or find_package(Linova)). It writes a
   point file, makes a chart with that line, lets the camera glide from 2 units away to 1 over
   one second, and writes the first and the last frame as PNG pictures. It checks every block
   before it sends it, prints the blocks the plug-ins hold after Close and after unload, and
   fails when anything is left after unload or when its last picture shows no line.
     c-host LINOVA.so ORBITA.so FOLDER      (an existing folder, absolute or relative: writes
                                             FOLDER/points.txt, first.png and last.png) */
#define _XOPEN_SOURCE 700 /* realpath */
#include <dlfcn.h>
#include <limits.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* [names] */
/* The headers define prefixed names only (linova_host_view, LINOVA_CHART_CMD_CREATE_LINE,
   linova_encode_show) unless LINOVA_SHORT_NAMES is defined first: none meets a name of the host's. */
#include <linova/CameraCommands.h> /* includes linova/HostAbi.h */
#include <linova/ChartCommands.h>
#include <linova/Device.h>
#include <linova/HostChecks.h>
#include <linova/LocalFrame.h>
#include <linova/PointFileCheck.h>
/* [names] */

enum { Width = 320, Height = 240, ChartId = 1, CameraId = 2, MaxSlots = 16 };
static const uint8_t LineColour[4] = {0xFF, 0xC0, 0x00, 0xFF}; /* RGBA, as the point file says */

/* [load] */
/* The check a plug-in's blocks get before they are sent (linova/HostChecks.h). */
typedef const char *(*BlockCheck)(const uint8_t *block, uint32_t length, uint32_t capacity, char *why,
                                  size_t why_size);

typedef struct Plugin {
    void *Library;
    linova_plugin_create_fn Create;
    linova_plugin_eval_fn Eval;
    linova_plugin_go_fn Go;
    linova_plugin_render_fn Render;
    linova_plugin_close_fn Close;
    linova_plugin_last_error_fn LastError; /* optional */
    BlockCheck Check;
} Plugin;

/* POSIX's way to turn dlsym's address into a function pointer. (On Windows: HMODULE library =
   LoadLibraryA(path), and FARPROC f = GetProcAddress(library, name) copied with memcpy.) */
static void Resolve(void *library, const char *name, void *to) { *(void **)to = dlsym(library, name); }

static int Load(Plugin *p, const char *path, BlockCheck check) {
    memset(p, 0, sizeof *p);
    p->Check = check;
    p->Library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (p->Library == NULL) return fprintf(stderr, "%s\n", dlerror()), 0;
    Resolve(p->Library, "Create", &p->Create), Resolve(p->Library, "Eval", &p->Eval);
    Resolve(p->Library, "Go", &p->Go), Resolve(p->Library, "Render", &p->Render);
    Resolve(p->Library, "Close", &p->Close), Resolve(p->Library, "LastError", &p->LastError);
    if (p->Create && p->Eval && p->Go && p->Render && p->Close) return 1;
    return fprintf(stderr, "%s lacks an export of the plug-in contract\n", path), 0;
}
/* [load] */

/* [allocator] */
/* Every block the plug-ins take comes from here. This table must stay callable until both
   libraries are unloaded: each plug-in keeps its message buffer after Close and releases it
   through this table while it is unloaded. */
static long LiveBlocks = 0;

static void *LINOVA_CALL Allocate(size_t size) {
    void *block = malloc(size ? size : 1);
    LiveBlocks += block != NULL;
    return block;
}
static void *LINOVA_CALL AllocateZeroed(size_t size) {
    void *block = calloc(1, size ? size : 1);
    LiveBlocks += block != NULL;
    return block;
}
static intptr_t LINOVA_CALL Release(void *block) {
    if (block != NULL) --LiveBlocks, free(block);
    return 0;
}
static intptr_t LINOVA_CALL ReleaseSized(void *block, size_t size) { return (void)size, Release(block); }
static void *LINOVA_CALL Resize(void **block, size_t size) { /* not used by these plug-ins */
    void *moved = realloc(*block, size ? size : 1);
    if (moved != NULL) LiveBlocks += *block == NULL, *block = moved;
    return moved;
}
static size_t LINOVA_CALL BlockSize(void *block) { return (void)block, 0; }
static void LINOVA_CALL HeapStatus(linova_host_heap_status *out) { memset(out, 0, sizeof *out); }
static const linova_host_allocator_table Allocator = {
    0, Allocate, Release, ReleaseSized, AllocateZeroed, Resize, BlockSize, NULL, NULL, NULL, HeapStatus, HeapStatus};
/* [allocator] */

/* [messages] */
typedef struct Slot {
    int32_t Plugin, Number;
} Slot;

typedef struct Host {
    linova_host_view View;   /* the camera writes it, the chart reads it */
    char BasePath[PATH_MAX]; /* where LoadLine finds point files: absolute, ending in '/' */
    Slot DrawList[MaxSlots]; /* in announce order */
    int Slots;
} Host;

static void RemoveSlot(Host *host, Slot slot) {
    int i, kept = 0;
    for (i = 0; i < host->Slots; ++i)
        if (host->DrawList[i].Plugin != slot.Plugin || host->DrawList[i].Number != slot.Number)
            host->DrawList[kept++] = host->DrawList[i];
    host->Slots = kept;
}

static void LINOVA_CALL OnMessage(uintptr_t userData, const uint8_t *message, void *replyArea) {
    Host *host = (Host *)userData;
    linova_host_reply *reply = (linova_host_reply *)replyArea;
    Slot slot;
    slot.Plugin = (int32_t)linova_block_get_u32(message + LINOVA_HOST_MSG_PLUGIN_ID_AT);
    slot.Number = (int32_t)linova_block_get_u32(message + LINOVA_HOST_MSG_SLOT_AT);
    switch (linova_block_get_u16(message + LINOVA_HOST_MSG_CODE_AT)) {
    case LINOVA_HOST_MSG_ADD_SLOT:
        if (host->Slots < MaxSlots) host->DrawList[host->Slots++] = slot;
        break;
    case LINOVA_HOST_MSG_REMOVE_SLOT: RemoveSlot(host, slot); break;
    case LINOVA_HOST_MSG_GET_BASE_PATH:
        reply->Address = host->BasePath;
        reply->Count = (int32_t)strlen(host->BasePath);
        break;
    case LINOVA_HOST_MSG_GET_VIEW: reply->Address = &host->View; break;
    default: break; /* LINOVA_HOST_MSG_ATTACH needs no answer */
    }
}
/* [messages] */

/* [send] */
/* Sends one block written into a buffer of `capacity` bytes, after checking it; gives the handle
   of a reply (CreateChart, CreateLine), else 0. A block the check refuses is not sent: the
   plug-in would pass it over without a word. */
static uint32_t Send(const Plugin *p, const uint8_t *block, uint32_t length, uint32_t capacity) {
    linova_eval_result result = {NULL, 0}; /* the chart leaves it as it is for a block under 2 bytes */
    uint32_t handle;
    char why[256];
    if (p->Check(block, length, capacity, why, sizeof why) != NULL) return fprintf(stderr, "not sent: %s\n", why), 0;
    p->Eval(block, (int32_t)length - 1, &result);
    handle = linova_decode_handle_reply(result.Data, result.Count);
    Release(result.Data); /* the reply is the host's, from the host's allocator */
    if (p->LastError != NULL && *p->LastError()) fprintf(stderr, "plug-in: %s\n", p->LastError());
    return handle;
}
/* [send] */

/* [local] */
/* A price held level at 1,000,000,750 over a day of Unix seconds, on a range of a thousand
   above a billion. A float cannot hold these numbers to a pixel (1.7e9 seconds in steps of 128),
   so the points and the range reach the plug-in in a local frame per axis, chosen once from
   everything the chart will show. */
static const double DayStart = 1700000000.0, DayEnd = 1700086400.0;
static const double PriceLow = 1000000000.0, PriceHigh = 1000001000.0, Level = 1000000750.0;
static linova_axis_frame XFrame, YFrame;

static void ChooseFrames(void) {
    XFrame = linova_local_frame_for(DayStart, DayEnd, DayStart, DayEnd);
    YFrame = linova_local_frame_for(PriceLow, PriceHigh, PriceLow, PriceHigh);
}

/* The level line across the chart, in the point-file format (x TAB y TAB RRGGBBAA, CR LF). */
static int WritePoints(const char *path) {
    FILE *f = fopen(path, "wb");
    if (f == NULL) return 0;
    fprintf(f, "%.9g\t%.9g\tFFC000FF\r\n", linova_frame_local(XFrame, DayStart), linova_frame_local(YFrame, Level));
    fprintf(f, "%.9g\t%.9g\tFFC000FF\r\n", linova_frame_local(XFrame, DayEnd), linova_frame_local(YFrame, Level));
    return fclose(f) == 0;
}
/* [local] */

static int WritePng(const char *path, const uint8_t *rgba) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION, png.width = Width, png.height = Height, png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path, 0, rgba, 0, NULL) != 0;
}

/* [load-line] */
/* LoadLine of a name of any length. The encoder writes nothing into a buffer too small for the
   block and returns the length it needs: the block is then encoded again into one of that
   length. (Here the buffer is small enough that points.txt takes that way.) */
static void LoadLine(const Plugin *chart, uint32_t line, const char *name) {
    uint8_t small[16], *block = small;
    uint32_t length = linova_encode_load_line(small, sizeof small, line, name), capacity = sizeof small;
    if (length > capacity) {
        block = (uint8_t *)malloc(length);
        if (block == NULL) {
            fprintf(stderr, "no memory for the LoadLine of %s\n", name);
            return;
        }
        capacity = length;
        length = linova_encode_load_line(block, capacity, line, name);
    }
    Send(chart, block, length, capacity);
    if (block != small) free(block);
}
/* [load-line] */

/* [commands] */
static void MakeScene(const Plugin *chart, const Plugin *camera) {
    uint8_t b[256];
    const float near[3] = {0, 0, -2}, far[3] = {0, 0, -1}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    const float fov = 1.5707964f, aspect = 4.0f / 3;
    uint32_t c, line;
    Send(camera, b, linova_encode_move_camera(b, 0, near, direction, up, fov, aspect, LINOVA_EK_LINEAR, 0), sizeof b);
    /* the glide */
    Send(camera, b, linova_encode_move_camera(b, 0, far, direction, up, fov, aspect, LINOVA_EK_SMOOTH, 1000), sizeof b);
    c = Send(chart, b, linova_encode_create_chart(b), sizeof b);
    Send(chart, b, linova_encode_set_chart_style(b, c, 0, 0xFF203040), sizeof b); /* no axes, a dark blue plot */
    Send(chart, b,
         linova_encode_set_chart_range(b, c, 0, LINOVA_EK_LINEAR, (float)linova_frame_local(XFrame, DayStart),
                                       (float)linova_frame_local(YFrame, PriceLow), (float)linova_frame_local(XFrame, DayEnd),
                                       (float)linova_frame_local(YFrame, PriceHigh)),
         sizeof b);
    line = Send(chart, b, linova_encode_handle_only(b, LINOVA_CHART_CMD_CREATE_LINE, c), sizeof b);
    LoadLine(chart, line, "points.txt");
    Send(chart, b, linova_encode_show(b, LINOVA_CHART_CMD_SHOW_LINE, line, 1), sizeof b);
    Send(chart, b, linova_encode_show(b, LINOVA_CHART_CMD_SHOW_CHART, c, 1), sizeof b);
}
/* [commands] */

/* [frame] */
static int DrawFrame(linova_device *device, Host *host, const Plugin *chart, const Plugin *camera, uint32_t time) {
    uint8_t done = 0;
    int i;
    camera->Go(time, &done); /* writes camera slot 0 into host->View */
    chart->Go(time, &done);
    if (linova_device_begin_frame(device, 0xFF101010, &host->View) != LINOVA_RESULT_OK) return 0;
    for (i = 0; i < host->Slots; ++i)
        (host->DrawList[i].Plugin == ChartId ? chart : camera)->Render(host->DrawList[i].Number);
    return linova_device_end_frame(device) == LINOVA_RESULT_OK;
}
/* [frame] */

/* Pixels of the line's colour in a frame: a chart drawn without its line is a failure too. */
static long LinePixels(const uint8_t *rgba) {
    long i, n = 0;
    for (i = 0; i < (long)Width * Height * 4; i += 4) n += memcmp(rgba + i, LineColour, 4) == 0;
    return n;
}

/* The frames of the glide, 0 to 1200 ms; the first and the last are written. */
static int Play(linova_device *device, Host *host, const Plugin *chart, const Plugin *camera, const char *folder) {
    static uint8_t rgba[Width * Height * 4];
    char path[PATH_MAX + 16];
    uint32_t time;
    for (time = 0; time <= 1200; time += 100) {
        if (!DrawFrame(device, host, chart, camera, time)) return fprintf(stderr, "%s\n", linova_last_error()), 0;
        if (time != 0 && time != 1200) continue;
        if (linova_device_read_pixels(device, rgba, sizeof rgba) != LINOVA_RESULT_OK)
            return fprintf(stderr, "%s\n", linova_last_error()), 0;
        snprintf(path, sizeof path, "%s%s", folder, time == 0 ? "first.png" : "last.png");
        if (!WritePng(path, rgba)) return fprintf(stderr, "cannot write %s\n", path), 0;
    }
    if (LinePixels(rgba) == 0) return fprintf(stderr, "the last frame shows no line: see the messages above\n"), 0;
    return 1;
}

/* [close] */
static int CloseAndUnload(Plugin *chart, Plugin *camera) {
    chart->Close();
    camera->Close();
    printf("live blocks after Close: %ld\n", LiveBlocks); /* the two message buffers */
    dlclose(chart->Library);
    dlclose(camera->Library); /* each gives its buffer back through Allocator here */
    printf("live blocks after unload: %ld\n", LiveBlocks);
    return LiveBlocks == 0;
}
/* [close] */

/* [base] */
/* The base path: the folder given, made absolute (the chart would take a relative one from the
   executable's folder, not the working directory) and ended in '/' (without it, the chart takes
   the last folder for a file name). */
static int SetBasePath(Host *host, const char *folder) {
    char why[PATH_MAX + 256];
    const size_t room = sizeof host->BasePath - 1;
    if (realpath(folder, host->BasePath) == NULL) return fprintf(stderr, "no folder %s\n", folder), 0;
    if (strlen(host->BasePath) >= room) return fprintf(stderr, "the path of %s is too long\n", folder), 0;
    if (host->BasePath[strlen(host->BasePath) - 1] != '/') strcat(host->BasePath, "/");
    if (linova_check_base_path(host->BasePath, (int32_t)strlen(host->BasePath), why, sizeof why) != NULL)
        return fprintf(stderr, "%s\n", why), 0;
    return 1;
}
/* [base] */

int main(int argc, char **argv) {
    static Host host; /* zeroed */
    Plugin chart, camera;
    linova_host_link link;
    linova_device *device = NULL;
    char points[PATH_MAX + 16], why[PATH_MAX + 256];
    int ok, i;
    if (argc != 4) return fprintf(stderr, "usage: %s LINOVA ORBITA FOLDER\n", argv[0]), 2;
    if (!SetBasePath(&host, argv[3])) return 2;
    snprintf(points, sizeof points, "%spoints.txt", host.BasePath);
    ChooseFrames();
    if (!WritePoints(points)) return fprintf(stderr, "cannot write %s\n", points), 1;
    if (linova_check_point_file(points, NULL, NULL, why, sizeof why) != NULL) return fprintf(stderr, "%s\n", why), 1;

    /* [device] */
    if (linova_device_create(Width, Height, 1, &device) != LINOVA_RESULT_OK)
        return fprintf(stderr, "no device: %s\n", linova_last_error()), 1;
    for (i = 0; i < 16; i += 5) host.View.WorldMatrix[i] = 1.0f; /* identity */
    host.View.HostDevice = linova_device_d3d9(device);
    if (!Load(&chart, argv[1], linova_check_chart_block) || !Load(&camera, argv[2], linova_check_camera_block)) return 1;
    link.Proc = OnMessage, link.UserData = (uintptr_t)&host; /* never 0: the plug-ins would announce no slot */
    if (linova_check_host_link(&link, why, sizeof why) != NULL) return fprintf(stderr, "%s\n", why), 1;
    camera.Create(CameraId, &link, host.View.HostDevice, &Allocator, 0);
    chart.Create(ChartId, &link, host.View.HostDevice, &Allocator, 0);
    /* [device] */

    MakeScene(&chart, &camera);
    ok = Play(device, &host, &chart, &camera, host.BasePath);
    ok = CloseAndUnload(&chart, &camera) && ok;
    if (linova_device_free(device) != LINOVA_RESULT_OK) /* after unloading: the plug-ins held it */
        return fprintf(stderr, "%s\n", linova_last_error()), 1;
    if (ok) printf("wrote %sfirst.png and %slast.png\n", host.BasePath, host.BasePath);
    return ok ? 0 : 1;
}
