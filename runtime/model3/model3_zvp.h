// ZVP, the model file: one Model3 with its geometry, materials, motions and skeleton, little-endian,
// names as an int32 length and that many CP932 bytes. Versions 2004002, 2005000, 2006000 and
// 2008000 are read; 2008000 is written.
//
// Does: the byte layouts both ways, the header checks, the whole-file refusal and the shared
// finishing pass. Does not: show messages or write the log (the caller does, with the texts
// Model3_ZvpMessage gives), load textures, compute normals or touch the model table.
//
// A read checks every count, length and index against what the record can hold and the bytes the
// file has before it writes anything: a refused file leaves the record exactly as it was.
#pragma once

#include "runtime/model3/model3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ZvpStatus {
    Ok,
    CannotOpen,      // the file cannot be opened or read
    WrongMagic,      // not a ZVP file
    TooOld,          // below 2004002
    TooNew,          // above 2008000
    UnknownVersion,  // between the two, but no reader has it
    Broken,          // short, or a count, length or name the record cannot take
};

// Reads a whole ZVP image into the record. On Ok the record holds the file (what its version
// does not carry keeps the record's values) and has been through Model3_FinishRead; a file with
// a displacement map gets VB_TYPE 8 and the rebuild flag. Anything else leaves the record as it was.
// Names the file gives (textures) are kept exactly as the file spells them.
// For Broken and UnknownVersion `why` says where and why ("offset 41, group 0: ..."), for
// CannotOpen the system's reason.
ZvpStatus Model3_ReadZvpBytes(Model3& model, const std::uint8_t* data, std::size_t size, std::string* why = nullptr);

// Reads the file at path (resolved case-insensitively) with Model3_ReadZvpBytes.
ZvpStatus Model3_ReadZvpFile(Model3& model, const std::string& path, std::string* why = nullptr);

// The text the user or the log gets for a status and path ("" for Ok); messages about the
// version and the magic always go to a message box; a file that cannot be opened or is broken
// goes to the log, and to a box too when the user asked for it (file_report.h).
std::string Model3_ZvpMessage(ZvpStatus status, std::string_view path);
bool Model3_ZvpMessageIsBox(ZvpStatus status);

// The record as a version 2008000 image. False, with `out` untouched, when the record breaks its
// own limits (a count past its array or the format's range), so nothing is written out of range.
bool Model3_WriteZvpBytes(const Model3& model, std::vector<std::uint8_t>& out);

// Sets the record's version to 2008000 and saves it through a temporary file that replaces the
// old one only when every write succeeded. False when anything failed; the old file then stays.
bool Model3_Save(Model3& model, const std::string& path);
