// Copies of a model record: geometry, materials, bones and motions of one record over another,
// for scratch copies, the displaced copy and the editors' model copies.
//
// Does: size the destination's arrays (exactly count + 1 with realloc; otherwise only grown where
// too short, so a preallocated record keeps its arrays), keep each bone with one key track per
// motion, and ask for the destination's drawing data to be rebuilt. Does not: copy the folder,
// path, sounds and key sounds, lighting, vertex-colour, edge, subdivision, reserved, shadow and
// normal-skinning settings, the ID, the state flags, the draw mode, motion ended or the collision
// radius; look up model IDs (the caller holds the table).
#pragma once

#include "runtime/model3/model3.h"

// Nothing when src and dst are the same record.
void Model3_CopyRecord(const Model3& src, Model3& dst, bool realloc);
