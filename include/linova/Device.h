/*
 * linova/Device.h - a Direct3D-9-shaped OpenGL device for hosts on Linux, from C or C++.
 *
 * Plain C99. The plug-ins draw through an IDirect3DDevice9; on Windows a host hands them its own
 * (real Direct3D 9) device. On Linux this library makes one: an off-screen target drawn by OpenGL
 * (EGL surfaceless, no window or X server; Mesa's llvmpipe when there is no GPU), whose frames the
 * host reads back as RGBA bytes. Link with -llinova-device (pkg-config linova, or the CMake target
 * Linova::device).
 *
 * Every function returns a linova_result and never throws; on failure linova_last_error() says
 * why, in words, until the next failing call on the same thread. A device handle is checked on
 * every call: one already freed (a second free, a use after free) or not made here is refused
 * with LINOVA_RESULT_INVALID_ARGUMENT, never followed.
 *
 * A frame:
 *     linova_device_begin_frame(device, 0xFF101010, &view); // clear, scene states, transforms
 *     ... Render(slot) of every slot in the draw list ...
 *     linova_device_end_frame(device);
 *     linova_device_read_pixels(device, rgba, sizeof rgba);  // when the host wants the picture
 *
 * Lifetime: a plug-in takes a reference to the device in Create and gives it back when its
 * library is unloaded. Free the device after unloading the plug-ins: linova_device_free refuses
 * (LINOVA_RESULT_IN_USE, the device stays usable) while a plug-in still holds it.
 * Threads: create, use and free a device on one thread.
 */
#ifndef LINOVA_DEVICE_H
#define LINOVA_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#include "HostAbi.h"
#include "Version.h"

#if defined(_WIN32)
#define LINOVA_DEVICE_API
#else
#define LINOVA_DEVICE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct linova_device linova_device;

typedef enum linova_result {
    LINOVA_RESULT_OK = 0,
    LINOVA_RESULT_INVALID_ARGUMENT = 1, /* a null, freed or made-up device, a null buffer, a zero size, a buffer too small */
    LINOVA_RESULT_NO_OPENGL = 2,        /* no OpenGL 3.3 context could be made (EGL, driver) */
    LINOVA_RESULT_NO_TARGET = 3,        /* the target cannot be made (size, more samples than offered) */
    LINOVA_RESULT_OUT_OF_MEMORY = 4,
    LINOVA_RESULT_IN_USE = 5,      /* free: a plug-in still holds the device (unload it first) */
    LINOVA_RESULT_OUT_OF_ORDER = 6 /* begin_frame with a frame begun, end_frame without one */
} linova_result;

/* Makes a device with a width x height target. `samples` is 1 for none, or 2, 4 or 8 colour,
   depth and stencil samples a pixel (as D3DPRESENT_PARAMETERS.MultiSampleType), resolved
   before the frame is read; more than the driver offers is refused. With one sample, lines
   drawn while D3DRS_ANTIALIASEDLINEENABLE is on are smoothed (see set_smooth_lines). */
LINOVA_DEVICE_API linova_result linova_device_create(uint32_t width, uint32_t height, uint32_t samples,
                                                     linova_device **device);

/* The IDirect3DDevice9 to pass to the plug-ins' Create and to put in linova_host_view's HostDevice. */
LINOVA_DEVICE_API struct IDirect3DDevice9 *linova_device_d3d9(linova_device *device);

/* Whether begin_frame switches on D3DRS_ANTIALIASEDLINEENABLE (0: plain lines; the default 1). */
LINOVA_DEVICE_API linova_result linova_device_set_smooth_lines(linova_device *device, int on);

/* Starts a frame: binds the target with a full viewport, clears colour (0xAARRGGBB), depth and
   stencil, begins the scene and sets what the plug-ins need from a host: lighting off, depth test
   off, smooth lines as chosen, and the world, view and projection transforms from `view` (its
   WorldMatrix, and camera slot 0's matrices as the camera plug-in's Go left them). `view` may be
   null: identity transforms. */
LINOVA_DEVICE_API linova_result linova_device_begin_frame(linova_device *device, uint32_t clear_argb,
                                                          const linova_host_view *view);

/* Ends the scene begun by linova_device_begin_frame. A frame begun while one is (no end_frame in
   between), or ended while none is, is refused with LINOVA_RESULT_OUT_OF_ORDER. */
LINOVA_DEVICE_API linova_result linova_device_end_frame(linova_device *device);

/* The last frame as RGBA bytes, width * 4 a row, top row first, into `rgba` of `size` bytes
   (at least width * height * 4). */
LINOVA_DEVICE_API linova_result linova_device_read_pixels(linova_device *device, uint8_t *rgba, size_t size);

/* Samples a pixel of the target: 1, or what the driver gave for the request; 0 for no device. */
LINOVA_DEVICE_API uint32_t linova_device_samples(const linova_device *device);

/* Releases the device and, with the last device, the OpenGL context. Null does nothing; a device
   freed already is refused (LINOVA_RESULT_INVALID_ARGUMENT). */
LINOVA_DEVICE_API linova_result linova_device_free(linova_device *device);

/* Why the latest failing call of this thread failed; "" when none has. */
LINOVA_DEVICE_API const char *linova_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
