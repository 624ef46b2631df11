// The names of FAT directory entries as UTF-8: 8.3 names in code page 437, long
// (VFAT) names from their UTF-16 pieces, and the checksum that ties the two.
#pragma once

#include <cstdint>

#include "text/bounded_text.h"

// Adds the 8.3 name of the entry (its 11 name bytes, then its case byte at
// offset 12): "NAME.EXT" with the spaces cut, bytes from 0x80 on as code page 437
// gives them, a first byte 0x05 as 0xE5, and the name or extension in lower case
// where the case byte says so. A byte no name may hold (a control, '/', '\\') is
// added as U+FFFD. first_replaced: the first byte is added as '_' (the letter a
// deleted entry lost: its first byte now holds the mark 0xE5).
void put_short_name(bounded_text& text, const unsigned char* entry, bool first_replaced);

// The checksum of the 11 name bytes that a long name's pieces carry.
std::uint8_t short_name_checksum(const unsigned char* name);

// Adds UTF-16 units as UTF-8; a unit no name may hold, or a lone surrogate, as
// U+FFFD. A deleted entry's long name is added whole too: deleting an entry
// overwrites the first byte of its 8.3 name, never its long name's pieces.
void put_utf16(bounded_text& text, const std::uint16_t* units, int count);

// The 13 UTF-16 units of a long name's piece (a directory entry of attribute
// 0x0F), and how many come before its end (0x0000), or 13.
int long_name_piece(const unsigned char* entry, std::uint16_t (&units)[13], bool& ended);
