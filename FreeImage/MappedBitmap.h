#pragma once
// Bitmaps of the picture library whose rows lie in a mapping of a memory
// file rather than in the library's own memory. In the decoder process a
// picture is decoded straight into the memory file its reply sends; in the
// program that file is mapped as the bitmap's rows. A 12 MP picture is then
// neither copied nor cleared on its way, and held once.
//
// The library frees a bitmap's header only, never rows it did not
// allocate, so every bitmap of this folder is released through
// UnloadBitmap, which unmaps the rows with their bitmap. Any thread.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

// The bytes of one row as the library lays rows out: whole bytes, padded
// to four.
inline uint64_t BitmapPitch(uint64_t width, uint64_t bpp)
{
    return ((width * bpp + 7) / 8 + 3) & ~uint64_t{3};
}

// Releases dib and, when its rows are a mapping, the mapping (and hands
// the decoder's file they mapped to the decoders as a spare, see
// BitmapOverMapping). Null does nothing.
void UnloadBitmap(FIBITMAP* dib);

// Rows in which every byte is a valid pixel whatever its value, and from
// which the program derives nothing but the pixels: 8 bits a channel,
// blue-green-red or an index into 256 greys. Only such rows travel in a
// file that goes round (see kSealedForReuse in DecoderChannel.h).
inline bool RowsMayGoRound(FREE_IMAGE_TYPE type, unsigned bpp)
{
    return type == FIT_BITMAP && (bpp == 24 || bpp == 8);
}

// In the decoder process: from now on the rows AllocateDecoded makes lie
// in a memory file each, for the reply to send as they are (until called
// with false).
void DecodeIntoMemoryFiles(bool into = true);

// In the decoder process: the files the program handed over with the
// request (descriptors this now owns), for the rows AllocateDecoded makes:
// `file`, sized by the program, for any rows that fit it, and `spare`, a
// file this decoder filled before, for rows that may go round; -1 for
// none. The last ones given are closed with the next call: call it with
// -1 before the reply goes, so that the decoder keeps none of them.
void DecodeNextInto(int file, int spare);

// The request's own file when no bitmap holds it (for pixels decoded
// elsewhere, written into it with the reply); -1 otherwise.
int ReplyFile();

// Hands the request's own file to the caller, who then closes it: the
// next DecodeNextInto leaves it alone. -1 when there is none.
int TakeReplyFile();

// A standard bitmap for a decoder to fill: in a file the program handed
// over (DecodeNextInto) after DecodeIntoMemoryFiles, otherwise, or when
// none fits, as FreeImage_Allocate makes it. Its rows are zero, except in
// a spare, where they hold what the file held: the caller then writes
// every row (the padding at their ends is cleared here).
FIBITMAP* AllocateDecoded(int width, int height, int bpp, unsigned redMask, unsigned greenMask, unsigned blueMask);

// Whether dib's rows are a mapping of a file a decoder wrote
// (BitmapOverMapping's), which this process may not have read yet.
bool RowsWrittenElsewhere(FIBITMAP* dib);

// Copies `count` rows of dib from row `first` (the library's order,
// bottom row 0) to `into`, pitch bytes each, one after the other as they
// lie. Rows a decoder wrote are copied by the kernel: on a machine whose
// hypervisor shadows the page tables, this process's first touch of each
// page of them costs a trap of its own (about 4 µs a page, 35 ms for the
// rows of a 12 MP picture), which the kernel's copy does not take. Any
// other rows, or when the kernel refuses, by memcpy.
void ReadRows(FIBITMAP* dib, unsigned first, unsigned count, uint8_t* into);

// Whether dib's rows lie in a file the program handed over.
bool RowsInMemoryFile(FIBITMAP* dib);
// For such a bitmap: releases it and unmaps the rows, which stay in the
// file for the reply, pitch x height bytes from its start; the reply's
// decoder::ReplyWhere flags (which file, and kPixelsStayWritable for rows
// that may go round). For any other bitmap 0, the bitmap untouched.
uint32_t TakeRowsInFile(FIBITMAP* dib, uint64_t& bytes);

// A bitmap over rows the caller mapped (pitch x height bytes at `rows`,
// `length` bytes to munmap), which it now owns: the mapping goes with the
// bitmap. spare, when not -1, is the descriptor of the decoder's file the
// rows map, which it owns too: once the mapping is gone, it goes to the
// decoders as a spare (decoder::KeepSpare). Null, the mapping unmapped
// and spare closed, when the library takes no bitmap of that kind.
FIBITMAP* BitmapOverMapping(uint8_t* rows, size_t length, FREE_IMAGE_TYPE type, int width, int height, int bpp,
                            unsigned pitch, unsigned redMask, unsigned greenMask, unsigned blueMask, int spare = -1);
