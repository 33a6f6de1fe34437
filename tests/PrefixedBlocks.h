/* The blocks that PrefixedNamesFromC.c writes with the prefixed names, for ProtocolTest.cpp. */
#ifndef PREFIXED_BLOCKS_H
#define PREFIXED_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PrefixedBlockCapacity = 64 }; /* the buffer each encoder is given, larger than any block */

typedef struct PrefixedBlock {
    const char *Name;                /* the command shape, as in the short-named table */
    uint32_t (*Encode)(uint8_t *out); /* writes the block, returns its length */
} PrefixedBlock;

extern const PrefixedBlock PrefixedBlocks[];
extern const size_t PrefixedBlockCount;

/* linova_decode_handle_reply, called from C with the prefixed names. */
uint32_t PrefixedHandleReply(const uint8_t *reply, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
