// X model files into and out of the model record, on the X layer's mesh (platform/gfx/xfile.h).
//
// Does: materials to groups and texture entries, vertices and triangles into the record with the
// record's limits, the file front with its boxes and log lines, and the export of one model at a
// fifth of its size. Does not: parse the X syntax (the layer does) or run the load's tail
// (Model3_Load does).
//
// A read decodes and checks the whole file before it writes anything: a refused file leaves the
// record exactly as it was. Texture names stay in their entries exactly as the file spells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/xfile.h"
#include "runtime/core/file_report.h"

struct Model3;

// Fills the record from a whole X image and ends with Model3_FinishRead. Texture entries get the
// names the materials give; no image is loaded and no normal computed (the front does both).
// On Broken `why` says where and why. When vertices or faces were cut to the record's maximum
// counts, `limitLine` takes the log line that says so (with `path` in it).
plat::gfx::XStatus X_ReadBytes(Model3& model, const std::uint8_t* data, std::size_t size, const std::string& path,
                               std::string* why = nullptr, std::string* limitLine = nullptr);

// The importer: the file at path into model id, its normals computed and its textures loaded
// from below the file's own folder. A refusal shows "%s は、X形式ではありません。" for a file that
// is not X, else the common refusal of file_report.h; the model is then flagged for release.
bool X_Read(int id, const std::string& path, FileAsker asker = FileAsker::Program);

// The model as a binary X image: every face fanned into triangles of three vertices of their own,
// positions divided by 5, one white material with the name of texture entry 1 when it is used.
bool X_WriteBytes(const Model3& model, std::vector<std::uint8_t>& out);

// The exporter: X_WriteBytes saved through a temporary file. True only when the file was written;
// otherwise the reason is in the log and any old file stays.
bool X_Write(int id, const std::string& path);
