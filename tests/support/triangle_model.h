// The least model every writer takes: one triangle in group 0 over three positions, for tests
// that need a model file and do not care what it holds.
#pragma once

#include <memory>

#include "runtime/model3/model3.h"

// Positions (0,0,0), (2,0,0), (0,4,0); its group box is (0..2, 0..4, 0).
inline std::unique_ptr<Model3> Test_TriangleModel() {
    auto m = Model3_Alloc();
    m->positionCount = 3;
    m->positions = m->skinnedPositions = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    m->bindings.resize(3);
    m->faceCount = 1;
    m->faces.resize(1);
    m->faces[0].cornerCount = 3;
    for (int k = 0; k < 3; ++k) m->faces[0].corners[k].position = k;
    return m;
}
